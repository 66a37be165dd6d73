/*
 * Keeps a tree of commands that own their subcommands and flags. Subcommands registered with
 * add_lazy are built only when looked up by name or listed, then inserted among the built ones by
 * registration order. Flags are resolved on a command first, then in ancestors' persistent sets,
 * nearer ones shadowing farther ones of the same name. prepare walks the tree before a run,
 * clearing previous results and giving each command a help flag; the root's fields hold the output
 * stream and whether preparation happened.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

namespace quon::cli {
namespace {

// Appends only flags whose name is not already in `out`, so whatever was appended earlier shadows
// later flags of the same name.
void add_unshadowed(std::vector<Flag*>& out, const FlagSet& set) {
    for (const auto& f : set.all()) {
        bool shadowed = std::any_of(out.begin(), out.end(),
                                    [&](const Flag* seen) { return seen->name == f->name; });
        if (!shadowed) out.push_back(f.get());
    }
}

} // namespace

Command::Command(std::string use, std::string short_desc)
    : use(std::move(use)), short_desc(std::move(short_desc)) {}

Command& Command::add(std::unique_ptr<Command> child) {
    child->parent_ = this;
    // Eager and lazy subcommands draw from the same counter, so both keep one ordering by
    // registration.
    child->order_ = added_++;
    children_.push_back(std::move(child));
    return *children_.back();
}

void Command::add_lazy(std::string name, std::function<std::unique_ptr<Command>()> make) {
    lazy_.push_back({std::move(name), std::move(make), added_++});
}

Command& Command::make(Lazy& lazy) const {
    auto made = lazy.make();
    made->parent_ = const_cast<Command*>(this);
    made->order_ = lazy.order;
    // A command made after execute prepared the tree is prepared the same way.
    if (made->root().prepared_) made->prepare();
    // children_ stays sorted by order_; with a added (0), b lazy (1) and c added (2), making b
    // inserts it between a and c.
    auto at = std::upper_bound(children_.begin(), children_.end(), made->order_,
                               [](std::size_t order, const auto& c) { return order < c->order_; });
    return **children_.insert(at, std::move(made));
}

const std::vector<std::unique_ptr<Command>>& Command::commands() const {
    // Taking lazy_ out first empties it, so each pending command is made exactly once.
    auto pending = std::exchange(lazy_, {});
    for (auto& lazy : pending)
        make(lazy);
    return children_;
}

void Command::prepare() {
    // Walks the tree with an explicit stack; only children already made are visited, and later
    // ones are prepared in make.
    std::vector<Command*> pending{this};
    while (!pending.empty()) {
        Command* c = pending.back();
        pending.pop_back();
        c->help_requested_ = false;
        // Only the command's own flags are reset here; inherited ones are reset when their owner
        // is visited.
        for (Flag* f : c->local_flags())
            f->changed = false;
        if (c->flags().lookup("help") == nullptr &&
            c->persistent_flags().lookup("help") == nullptr) {
            // Gets -h only when no local or inherited flag already uses that shorthand; otherwise
            // --help has no shorthand.
            char shorthand = c->find_shorthand('h') == nullptr ? 'h' : 0;
            c->flags().boolean("help", shorthand, false, "help for " + c->name(),
                               &c->help_requested_);
        }
        for (const auto& child : c->children_)
            pending.push_back(child.get());
    }
}

std::vector<Flag*> Command::local_flags() const {
    std::vector<Flag*> out;
    add_unshadowed(out, flags_);
    add_unshadowed(out, persistent_flags_);
    return out;
}

std::vector<Flag*> Command::inherited_flags() const {
    // Seeding with the local flags lets add_unshadowed drop ancestor flags that a local one hides;
    // the locals are then sliced off the front.
    std::vector<Flag*> seen = local_flags();
    auto local_count = seen.size();
    for (const Command* p = parent_; p != nullptr; p = p->parent_)
        add_unshadowed(seen, p->persistent_flags_);
    return {seen.begin() + static_cast<std::ptrdiff_t>(local_count), seen.end()};
}

Flag* Command::find_flag(std::string_view flag_name) const {
    if (Flag* f = flags_.lookup(flag_name)) return f;
    if (Flag* f = persistent_flags_.lookup(flag_name)) return f;
    for (const Command* p = parent_; p != nullptr; p = p->parent_)
        if (Flag* f = p->persistent_flags_.lookup(flag_name)) return f;
    return nullptr;
}

// A shorthand on the command itself wins over one inherited from an ancestor.
Flag* Command::find_shorthand(char c) const {
    for (Flag* f : local_flags())
        if (f->shorthand == c) return f;
    for (Flag* f : inherited_flags())
        if (f->shorthand == c) return f;
    return nullptr;
}

bool Command::changed(std::string_view flag_name) const {
    const Flag* f = find_flag(flag_name);
    return f != nullptr && f->changed;
}

std::string Command::name() const {
    // Without a space find gives npos and the whole `use` is the name.
    return use.substr(0, use.find(' '));
}

std::string Command::command_path() const {
    if (parent_ == nullptr) return name();
    return parent_->command_path() + " " + name();
}

Command& Command::root() {
    Command* c = this;
    while (c->parent_ != nullptr)
        c = c->parent_;
    return *c;
}

std::ostream& Command::out() {
    Command& r = root();
    // Only the root's stream counts; subcommands ignore their own out_.
    return r.out_ != nullptr ? *r.out_ : std::cout;
}

// Built children match by name or alias; lazy ones only by name, and only the matched one is built
// and removed from lazy_.
Command* Command::find_child(std::string_view name_or_alias) const {
    for (const auto& c : children_) {
        if (c->name() == name_or_alias) return c.get();
        if (std::find(c->aliases.begin(), c->aliases.end(), name_or_alias) != c->aliases.end()) {
            return c.get();
        }
    }
    auto lazy = std::find_if(lazy_.begin(), lazy_.end(),
                             [&](const Lazy& l) { return l.name == name_or_alias; });
    if (lazy == lazy_.end()) return nullptr;
    Lazy chosen = std::move(*lazy);
    lazy_.erase(lazy);
    return &make(chosen);
}

} // namespace quon::cli
