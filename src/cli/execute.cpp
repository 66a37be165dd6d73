/*
 * Runs one command line against a command tree. execute first adds the built-in help and
 * completion commands when the tree lacks them and resets per-run state. For the length of the
 * run, it points help output at the given stream. It then resolves the subcommand, parses its
 * flags into positional words, checks them, runs the nearest pre-run hook and calls run. A help
 * request, or a command with no run, prints help instead, and a group given extra words fails as
 * an unknown command.
 */
#include <algorithm>
#include <ostream>

#include "cli/builtins.hpp"
#include "cli/command.hpp"
#include "cli/parse.hpp"
#include "cli/quote.hpp"
#include "cli/resolve.hpp"

namespace quon::cli {
namespace {

// Checks the positional count against the command's ArgRule; min and max are inclusive bounds, and
// exact uses min alone.
Status check_args(const Command& c, const Args& args) {
    auto n = static_cast<int>(args.size());
    const ArgRule& rule = c.args;
    switch (rule.kind) {
    case ArgRule::Kind::arbitrary:
        return {};
    case ArgRule::Kind::none:
        if (n > 0)
            return fail("unknown command {} for {}", quote(args[0]), quote(c.command_path()));
        return {};
    case ArgRule::Kind::exact:
        if (n != rule.min) return fail("accepts {} arg(s), received {}", rule.min, n);
        return {};
    case ArgRule::Kind::range:
        if (n < rule.min || n > rule.max) {
            return fail("accepts between {} and {} arg(s), received {}", rule.min, rule.max, n);
        }
        return {};
    case ArgRule::Kind::at_least:
        if (n < rule.min) return fail("requires at least {} arg(s), only received {}", rule.min, n);
        return {};
    }
    return {};
}

Status check_required(const Command& c) {
    std::vector<Flag*> flags = c.local_flags();
    auto inherited = c.inherited_flags();
    flags.insert(flags.end(), inherited.begin(), inherited.end());
    std::sort(flags.begin(), flags.end(),
              [](const Flag* a, const Flag* b) { return a->name < b->name; });
    // Names are joined with `", "` so that, inside the outer quotes, the message reads required
    // flag(s) "a", "b" not set, in name order.
    std::string missing;
    for (const Flag* f : flags) {
        // A flag counts as missing only when it is required and was not given this run; its
        // default does not satisfy it.
        if (!f->required || f->changed) continue;
        if (!missing.empty()) missing += "\", \"";
        missing += f->name;
    }
    if (!missing.empty()) return fail("required flag(s) \"{}\" not set", missing);
    return {};
}

// Points the tree's help output at `out` for one run.
class OutputScope {
  public:
    OutputScope(std::ostream*& slot, std::ostream& out) : slot_(slot) { slot_ = &out; }
    // The destructor runs on every exit from execute, early error returns included, so the slot
    // does not keep pointing at out after the run.
    ~OutputScope() { slot_ = nullptr; }
    OutputScope(const OutputScope&) = delete;
    OutputScope& operator=(const OutputScope&) = delete;

  private:
    std::ostream*& slot_;
};

} // namespace

Status execute(Command& root, const Context& ctx, const Args& argv, std::ostream& out) {
    // Added here rather than by the constructors so that a tree may define
    // its own help command, completion command or -h flag first.
    if (root.has_commands()) {
        if (root.find_child("help") == nullptr) root.add(new_help_command(root));
        if (root.find_child("completion") == nullptr) root.add(new_completion_command(root));
        if (root.find_child("__complete") == nullptr) root.add(new_complete_helper());
    }
    // "Given on the command line" is about this run only.
    root.prepare();
    root.prepared_ = true;
    OutputScope scope(root.out_, out);

    auto [cmd, args] = QUON_TRY(find_command(root, argv, Lenient::no));
    Args positional;
    // With flag parsing disabled, every remaining word, dashed ones included, is passed through as
    // positional.
    if (cmd->disable_flag_parsing) {
        positional = args;
    } else {
        // scanned.positional holds indexes into args, so the words are copied back out in their
        // order.
        auto scanned = QUON_TRY(scan_args(*cmd, args, Apply::yes));
        for (auto i : scanned.positional)
            positional.push_back(args[i]);
    }

    if (cmd->help_requested_) {
        out << cmd->help();
        return {};
    }
    if (is_group(*cmd) && !positional.empty())
        return std::unexpected(unknown_command(*cmd, positional[0]));
    if (!cmd->run) {
        out << cmd->help();
        return {};
    }
    QUON_TRY(check_args(*cmd, positional));
    // Only the nearest command up the parent chain that has a persistent_pre_run is called;
    // ancestors above it are skipped.
    for (Command* c = cmd; c != nullptr; c = c->parent()) {
        if (c->persistent_pre_run) {
            QUON_TRY(c->persistent_pre_run(ctx, *cmd, positional));
            break;
        }
    }
    // Required flags are checked after the pre-run hook, so that hook runs even when a required
    // flag is missing.
    QUON_TRY(check_required(*cmd));
    return cmd->run(ctx, *cmd, positional);
}

} // namespace quon::cli
