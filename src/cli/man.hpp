#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"

// Manual pages in man(7) format, one per command, written from the same
// names, usage lines, descriptions and flag lines as the help text.
namespace quon::cli {

// What the title line of every page shows besides the page's name.
struct ManHeader {
    std::string date;   // "2025-01-31"
    std::string source; // "quon 0.1.0"
    std::string manual; // "quon manual"
};

// The commands that get a page: the root and every command its help lists,
// down the tree, except the help command itself. Hidden commands and what is
// under them get none.
std::vector<const Command*> documented_commands(const Command& root);

// "quon-calls-list.1".
std::string man_page_name(const Command& cmd);

// The page: NAME, SYNOPSIS, DESCRIPTION, then ALIASES, EXAMPLES, COMMANDS,
// OPTIONS, GLOBAL OPTIONS where the help has them, and SEE ALSO linking the
// parent's and the subcommands' pages.
std::string man_page(const Command& cmd, const ManHeader& header);

// Text made safe for a roff input line: backslashes, hyphens, quotes and
// characters outside ASCII as escapes, a leading dot or apostrophe guarded.
std::string roff_escape(std::string_view text);

} // namespace quon::cli
