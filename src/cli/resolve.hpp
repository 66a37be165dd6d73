#pragma once

#include <string_view>

#include "cli/command.hpp"

namespace quon::cli {

enum class Lenient { no, yes };

struct Resolved {
    Command* cmd;
    Args args; // argv without the words that named the command
};

// Follows the leading non-flag words of `argv` down the tree from `root`;
// flags may come before, between and after them. A word that names no
// subcommand of a group is an error unless `lenient`.
Result<Resolved> find_command(Command& root, Args argv, Lenient lenient);

// A command that only holds subcommands: positional words must name one.
bool is_group(const Command& c);

// unknown command "lgin" for "quon auth"; did you mean "login"?
Error unknown_command(const Command& c, std::string_view word);

} // namespace quon::cli
