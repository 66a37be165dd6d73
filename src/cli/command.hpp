#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/flags.hpp"

namespace quon::cli {

using Args = std::vector<std::string>;

// How many positional arguments a command accepts, with the messages users
// of such CLIs know:
//   none()       -> unknown command "x" for "quon version"
//   exact(n)     -> accepts 1 arg(s), received 2
//   range(a, b)  -> accepts between 1 and 2 arg(s), received 3
//   at_least(n)  -> requires at least 1 arg(s), only received 0
struct ArgRule {
    enum class Kind { arbitrary, none, exact, range, at_least };
    Kind kind = Kind::arbitrary;
    int min = 0;
    int max = 0;

    static ArgRule arbitrary() { return {}; }
    static ArgRule none() { return {Kind::none}; }
    static ArgRule exact(int n) { return {Kind::exact, n, n}; }
    static ArgRule range(int lo, int hi) { return {Kind::range, lo, hi}; }
    static ArgRule at_least(int n) { return {Kind::at_least, n, 0}; }
};

class Command;
using RunFn = std::function<Status(const Context&, Command&, const Args&)>;

class Command {
  public:
    explicit Command(std::string use, std::string short_desc = {});
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string use; // "login", "revoke <id>", "api [METHOD] <path>"
    std::string short_desc;
    std::string long_desc;
    std::string example;
    std::vector<std::string> aliases;
    bool hidden = false;
    ArgRule args;
    // Every word after the command's name reaches `run` as an argument,
    // flags included (used by the hidden completion helper).
    bool disable_flag_parsing = false;

    // The action; a command without one prints its help.
    RunFn run;
    // Runs before the action of this command or any descendant; the nearest
    // ancestor (or self) that defines one wins.
    RunFn persistent_pre_run;

    // Adds a subcommand and returns it.
    Command& add(std::unique_ptr<Command> child);
    // Adds a subcommand made only once it is looked up by name or the
    // subcommands are listed: a run uses one group of the tree, and making
    // the others would cost every command start-up time. `name` is the name
    // of the command `make` returns, which has no aliases.
    void add_lazy(std::string name, std::function<std::unique_ptr<Command>()> make);

    FlagSet& flags() { return flags_; }
    FlagSet& persistent_flags() { return persistent_flags_; }

    // Whether the flag (local or inherited) was given on the command line.
    bool changed(std::string_view flag_name) const;
    // The flag as this command sees it: local first, then inherited.
    Flag* find_flag(std::string_view flag_name) const;
    Flag* find_shorthand(char c) const;
    // The command's own flags (local and persistent), in registration order.
    std::vector<Flag*> local_flags() const;
    // The persistent flags of the ancestors that no nearer flag of the same
    // name shadows, nearest ancestor first.
    std::vector<Flag*> inherited_flags() const;

    std::string name() const;         // first word of `use`
    std::string command_path() const; // "quon auth login"
    Command* parent() const { return parent_; }
    Command& root();
    // The stream `execute` writes help to (standard output outside it).
    std::ostream& out();
    // The subcommands, every lazy one made.
    const std::vector<std::unique_ptr<Command>>& commands() const;
    bool has_commands() const { return !children_.empty() || !lazy_.empty(); }
    Command* find_child(std::string_view name_or_alias) const;

    // The full help text (description, usage, aliases, examples, commands,
    // flags, global flags, closing line).
    std::string help() const;
    // The part of the help from "Usage:" on.
    std::string usage() const;

  private:
    friend Status execute(Command&, const Context&, const Args&, std::ostream&);

    struct Lazy {
        std::string name;
        std::function<std::unique_ptr<Command>()> make;
        std::size_t order = 0;
    };
    Command& make(Lazy& lazy) const;
    // Gives this command and the subcommands made so far the -h/--help flag
    // that execute adds and forgets the flags given in an earlier run.
    void prepare();

    Command* parent_ = nullptr;
    std::ostream* out_ = nullptr;
    bool help_requested_ = false; // bound to the --help flag execute adds
    bool prepared_ = false;       // on the root: execute has prepared the tree
    // Subcommands are listed in the order they were added, made or not.
    std::size_t order_ = 0;
    std::size_t added_ = 0;
    // Made on first use, hence mutable: looking a command up makes it.
    mutable std::vector<std::unique_ptr<Command>> children_;
    mutable std::vector<Lazy> lazy_;
    FlagSet flags_;
    FlagSet persistent_flags_;
};

// Parses `argv` (without the program name) against the tree under `root`,
// then runs the selected command's pre-run hook and action under `ctx`.
// Help (--help, -h, `help <cmd>`, a group without action) and the hidden
// `completion` command print to `out`. Every failure, the framework's own
// included, comes back as an Error with the wording users of such CLIs know;
// nothing is printed on error.
//
// The first call adds what the tree lacks: a -h/--help flag on every
// command and, on a root with subcommands, the `help`, hidden `completion`
// and hidden `__complete` commands. Flags given in an earlier call no longer
// count as changed.
Status execute(Command& root, const Context& ctx, const Args& argv, std::ostream& out);

} // namespace quon::cli
