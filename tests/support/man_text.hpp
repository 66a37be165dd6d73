#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quon::testing {

// The parts of a help text or of a formatted manual page in one shape, so
// the two can be compared: section heading (the page's names: DESCRIPTION,
// SYNOPSIS, OPTIONS, ...) to its entries (a paragraph, a flag, a command),
// each with its runs of blanks and line ends made one blank.
using Sections = std::map<std::string, std::vector<std::string>>;

// The sections of `quon ... --help` output under the page's headings.
Sections help_sections(std::string_view help);

// The sections of a page as `man -l` shows it: the title and the footer
// left out, entries separated by blank lines.
Sections man_sections(std::string_view formatted);

// The page at `path` formatted by man-db for a 100-column pipe, without
// hyphenation or justification. Fails the test when man fails.
std::string format_man_page(const std::string& path);

} // namespace quon::testing
