/*
 * Turns `--help` output and man-formatted pages into the same Sections map so tests can compare
 * them. Both parsers split the text into lines, find heading lines and gather the lines under each
 * heading until the next. Those lines become entries either as blank-line-separated paragraphs or,
 * for flag and command listings in help text, by indentation, and every entry has its blank runs
 * collapsed. format_man_page produces, with a fixed locale and width, the text man_sections reads.
 */
#include "support/man_text.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

#include "base/process.hpp"

namespace quon::testing {
namespace {

// Each run of spaces, tabs and newlines becomes one space and leading and trailing blanks go; "
// -h,\n   --help " gives "-h, --help".
std::string collapse_blanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\t' || c == '\n';
        // A blank is skipped while the output is empty or already ends in a space, which drops
        // leading blanks and merges runs.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts only leading spaces; a line of nothing but spaces returns its whole length, which is what
// blank() tests.
std::size_t indent_of(const std::string& line) {
    auto n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

bool blank(const std::string& line) {
    return indent_of(line) == line.size();
}

// Entries separated by blank lines.
std::vector<std::string> paragraphs(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::string current;
    for (const auto& line : lines) {
        if (blank(line)) {
            // Several blank lines in a row make no empty entries, since only a non-empty paragraph
            // is pushed.
            if (!current.empty()) out.push_back(collapse_blanks(current));
            current.clear();
        } else {
            current += line + "\n";
        }
    }
    if (!current.empty()) out.push_back(collapse_blanks(current));
    return out;
}

// Entries that start on a line indented at most `max_indent` blanks; deeper
// lines continue the entry before.
std::vector<std::string> listed_entries(const std::vector<std::string>& lines,
                                        std::size_t max_indent) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (blank(line)) continue;
        // The first non-blank line always starts an entry, even if indented deeper; with
        // max_indent 6, "  -h, --help  Show help" starts one and a wrapped line indented 20 is
        // appended to it.
        if (out.empty() || indent_of(line) <= max_indent)
            out.push_back(line);
        else
            out.back() += "\n" + line;
    }
    for (auto& entry : out)
        entry = collapse_blanks(entry);
    return out;
}

const std::map<std::string, std::string>& help_headings() {
    static const std::map<std::string, std::string> headings{
        {"Usage:", "SYNOPSIS"},    {"Aliases:", "ALIASES"},
        {"Examples:", "EXAMPLES"}, {"Available Commands:", "COMMANDS"},
        {"Flags:", "OPTIONS"},     {"Global Flags:", "GLOBAL OPTIONS"},
    };
    return headings;
}

} // namespace

Sections help_sections(std::string_view help) {
    Sections out;
    auto lines = lines_of(help);
    // Lines before "Usage:" are the description; without a "Usage:" line every line becomes
    // DESCRIPTION and the heading loop does nothing.
    auto usage = std::find(lines.begin(), lines.end(), "Usage:");
    if (usage != lines.begin()) out["DESCRIPTION"] = paragraphs({lines.begin(), usage});
    std::string heading;
    std::vector<std::string> body;
    auto flush = [&] {
        if (heading.empty()) return;
        // In these listings wrapped lines sit deeper than 6 columns, so entries split by
        // indentation; other sections split on blank lines.
        bool listing = heading == "OPTIONS" || heading == "GLOBAL OPTIONS" || heading == "COMMANDS";
        out[heading] = listing ? listed_entries(body, 6) : paragraphs(body);
        body.clear();
    };
    for (auto it = usage; it != lines.end(); ++it) {
        if (auto h = help_headings().find(*it); h != help_headings().end()) {
            flush();
            heading = h->second;
        } else if (it->starts_with("Use \"")) {
            flush();
            heading.clear();
        } else if (!heading.empty()) {
            body.push_back(*it);
        }
    }
    flush();
    return out;
}

Sections man_sections(std::string_view formatted) {
    auto lines = lines_of(formatted);
    // Trailing blank lines are removed so that the last line is the footer.
    while (!lines.empty() && blank(lines.back()))
        lines.pop_back();
    Sections out;
    if (lines.size() < 2) return out;
    std::string heading;
    std::vector<std::string> body;
    auto flush = [&] {
        if (!heading.empty()) out[heading] = paragraphs(body);
        body.clear();
    };
    // Starting at 1 and stopping before the last line skips title and footer. Any non-blank line
    // at column 0 is a heading; lines before the first heading are dropped because flush ignores
    // them.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (!blank(lines[i]) && indent_of(lines[i]) == 0) {
            flush();
            heading = lines[i];
        } else {
            body.push_back(lines[i]);
        }
    }
    flush();
    return out;
}

std::string format_man_page(const std::string& path) {
    std::ostringstream out, err;
    // Running through env removes MAN_KEEP_FORMATTING and fixes locale and width, so the text does
    // not depend on the caller's environment; standard input is empty.
    auto status =
        quon::run(Context::background(), {"env",
                                          {"-u", "MAN_KEEP_FORMATTING", "LC_ALL=C.UTF-8",
                                           "MANWIDTH=100", "man", "--nh", "--nj", "-l", path},
                                          stdio::Null{},
                                          stdio::Capture{&out},
                                          stdio::Capture{&err}});
    // Fails the test without stopping it, showing man's error output, and still returns whatever
    // was captured.
    EXPECT_TRUE(status.has_value()) << "man -l " << path << ": " << err.str();
    return out.str();
}

} // namespace quon::testing
