#pragma once

#include <string>
#include <vector>

#include "cli/command.hpp"

// The pieces a command's help text is made of. `--help` and the man pages
// both build on them, so the two always show the same names, usage lines and
// flag texts.
namespace quon::cli {

// One visible flag as the help lists it.
struct FlagLine {
    bool has_shorthand = false;
    std::string names; // "-s, --status string", "--download string[=\"@\"]"
    std::string usage; // the help text with its "(default ...)" when not the zero value
};

// The visible flags sorted by name.
std::vector<FlagLine> flag_lines(std::vector<Flag*> flags);

bool any_visible(const std::vector<Flag*>& flags);

// The long description, or the short one, without trailing blanks.
std::string description(const Command& c);

// The lines under "Usage:": the command line when it runs something, and
// "PATH [command]" when it has subcommands to offer.
std::vector<std::string> usage_lines(const Command& c);

// Whether the help lists `c` among its parent's commands: not hidden, and
// able to do something.
bool available(const Command& c);

// The subcommands the help lists under "Available Commands", by name.
std::vector<const Command*> listed_children(const Command& c);

} // namespace quon::cli
