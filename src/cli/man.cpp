/*
 * Renders one man(7) page per command as a single string of roff requests. documented_commands
 * walks the tree breadth first to choose the commands, and man_page_name gives each page's file
 * name. man_page builds the sections from the help parts: usage lines, description, flag lines and
 * listed children. All user text passes through roff_escape, then is either kept line for line
 * inside .nf/.fi or refilled by filled, which also wraps input lines at kLineLength.
 */
#include "cli/man.hpp"

#include <algorithm>
#include <cctype>

#include "cli/help_parts.hpp"

namespace quon::cli {
namespace {

// Input lines longer than this are hard to read and to diff.
constexpr std::size_t kLineLength = 80;

// Only the help command directly under the root is left out, since its parent is the root and the
// root has no parent; a command named help further down still counts.
bool is_help_command(const Command& c) {
    return c.parent() != nullptr && c.parent()->parent() == nullptr && c.name() == "help";
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Keeps empty pieces, so "a  b" split on ' ' gives "a", "", "b", and empty text gives one empty
// piece; that is why the loop runs while start <= size. The views point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Trailing blanks and line ends are cut first, so the result never ends in empty lines; blank text
// yields a single empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    auto end = text.find_last_not_of(" \t\r\n");
    return split(text.substr(0, end == std::string_view::npos ? 0 : end + 1), '\n');
}

std::string_view trim(std::string_view s) {
    auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string_view trim_right(std::string_view s) {
    auto last = s.find_last_not_of(" \t\r");
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

// Decodes one UTF-8 sequence at `i`, advancing past it; a malformed byte
// decodes as U+FFFD on its own.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The lead byte sets how many continuation bytes follow: 0xF0–0xF4 three, 0xE0–0xEF two,
    // 0xC2–0xDF one. Any other lead, or a sequence running past the end, yields U+FFFD and skips
    // one byte.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return U'\uFFFD';
    }
    // The mask keeps the lead's payload bits, 0x1F for two-byte forms; for C3 A9 the result is
    // (0x03 << 6) | 0x29, which is 0xE9.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Lines kept as they are, without trailing blanks.
void add_verbatim(std::string& out, const std::vector<std::string_view>& lines) {
    out += ".nf\n";
    for (auto line : lines)
        out += roff_escape(trim_right(line)) + "\n";
    out += ".fi\n";
}

// Escaped text as input lines of at most kLineLength bytes where its blanks
// allow: in filled text a line end is just another blank.
std::string filled(std::string_view text) {
    // Wrapping measures the escaped text, so a "-" counts as its two bytes "\-". Tabs become
    // spaces so they also separate words, and a word longer than kLineLength gets a line of its
    // own.
    std::string escaped = roff_escape(text);
    std::replace(escaped.begin(), escaped.end(), '\t', ' ');
    std::string out;
    std::string line;
    auto flush = [&] {
        if (line.empty()) return;
        // roff_escape guards only the start of the whole text, so a later word that begins a new
        // input line with a dot needs its own \& or it would be read as a request.
        out += (line.starts_with('.') ? "\\&" : "") + line + "\n";
        line.clear();
    };
    for (auto word : split(escaped, ' ')) {
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > kLineLength) flush();
        if (!line.empty()) line += ' ';
        line += word;
    }
    flush();
    return out;
}

// A paragraph of the description: kept line for line when any of its lines
// is indented (examples, lists), filled by the formatter otherwise.
void add_paragraph(std::string& out, const std::vector<std::string_view>& lines) {
    bool verbatim = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
        return !l.empty() && (l[0] == ' ' || l[0] == '\t');
    });
    if (verbatim) {
        add_verbatim(out, lines);
        return;
    }
    std::string joined;
    for (auto line : lines)
        joined += std::string(trim(line)) + " ";
    out += filled(joined);
}

// Paragraphs are separated by blank lines; the first follows the section
// heading directly.
void add_text(std::string& out, std::string_view text) {
    std::vector<std::string_view> paragraph;
    bool first = true;
    auto flush = [&] {
        if (paragraph.empty()) return;
        if (!first) out += ".PP\n";
        add_paragraph(out, paragraph);
        paragraph.clear();
        first = false;
    };
    for (auto line : split_lines(text)) {
        if (blank(line))
            flush();
        else
            paragraph.push_back(line);
    }
    flush();
}

// A tagged entry: the tag in bold, then the body, its lines kept apart.
void add_entry(std::string& out, std::string_view tag, std::string_view body) {
    out += ".TP\n\\fB" + roff_escape(tag) + "\\fR\n";
    bool first = true;
    for (auto line : split_lines(body)) {
        // .br breaks the line without starting a new paragraph, so each body line starts on its
        // own line under the tag and is still filled.
        if (!first) out += ".br\n";
        out += filled(line);
        first = false;
    }
}

void add_flags(std::string& out, std::string_view heading, const std::vector<Flag*>& flags) {
    if (!any_visible(flags)) return;
    out += fmt::format(".SH {}\n", heading);
    for (const auto& line : flag_lines(flags))
        add_entry(out, line.names, line.usage);
}

// The file name without ".1", upper-cased: "quon calls list" gives QUON-CALLS-LIST. man_page_name
// always ends in ".1", so rfind always finds a dot.
std::string page_title(const Command& cmd) {
    std::string name = man_page_name(cmd);
    name.erase(name.rfind('.'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

std::string page_ref(const Command& cmd) {
    std::string name = man_page_name(cmd);
    name.erase(name.rfind('.'));
    return roff_escape(name);
}

// The title line's fields are macro arguments: quoted, with no quote inside.
std::string macro_arg(std::string_view text) {
    std::string out = roff_escape(text);
    std::erase(out, '"');
    return "\"" + out + "\"";
}

} // namespace

// Bytes from 0x80 up are decoded as UTF-8 and written as \[uXXXX], so é becomes \[u00E9] and a
// malformed byte becomes \[uFFFD]. A backslash becomes \e and a hyphen becomes \-, the minus sign,
// while quotes and backticks become the named glyphs \(aq and \(ga.
std::string roff_escape(std::string_view text) {
    std::string out;
    if (text.starts_with('.')) out += "\\&";
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // There is no ++i here because next_code_point has already moved past the whole
            // sequence.
            out += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(next_code_point(text, i)));
            continue;
        }
        ++i;
        switch (c) {
        case '\\':
            out += "\\e";
            break;
        case '-':
            out += "\\-";
            break;
        case '\'':
            out += "\\(aq";
            break;
        case '`':
            out += "\\(ga";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<const Command*> documented_commands(const Command& root) {
    // A breadth-first walk in which `out` is both the queue and the result; indexes are used
    // because push_back may reallocate. A child that is filtered out is never expanded, so nothing
    // under it is listed.
    std::vector<const Command*> out{&root};
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (const Command* child : listed_children(*out[i]))
            if (available(*child) && !is_help_command(*child)) out.push_back(child);
    }
    return out;
}

std::string man_page_name(const Command& cmd) {
    std::string name = cmd.command_path();
    std::replace(name.begin(), name.end(), ' ', '-');
    return name + ".1";
}

std::string man_page(const Command& cmd, const ManHeader& header) {
    std::string out = fmt::format(".TH {} 1 \"{}\" {} {}\n", macro_arg(page_title(cmd)),
                                  header.date, macro_arg(header.source), macro_arg(header.manual));
    // Only the first line of short_desc is used; without a newline, find returns npos and substr
    // keeps the whole text.
    std::string summary(trim(cmd.short_desc.substr(0, cmd.short_desc.find('\n'))));
    out += ".SH NAME\n" + page_ref(cmd) + " \\-\n" + filled(summary);

    out += ".SH SYNOPSIS\n";
    auto usage = usage_lines(cmd);
    add_verbatim(out, {usage.begin(), usage.end()});

    if (std::string desc = description(cmd); !desc.empty()) {
        out += ".SH DESCRIPTION\n";
        add_text(out, desc);
    }
    if (!cmd.aliases.empty()) {
        std::string names = cmd.name();
        for (const auto& a : cmd.aliases)
            names += ", " + a;
        out += ".SH ALIASES\n" + filled(names);
    }
    if (!cmd.example.empty()) {
        out += ".SH EXAMPLES\n";
        add_verbatim(out, split_lines(cmd.example));
    }
    if (auto children = listed_children(cmd); !children.empty()) {
        out += ".SH COMMANDS\n";
        for (const Command* child : children)
            add_entry(out, child->name(), child->short_desc);
    }
    add_flags(out, "OPTIONS", cmd.local_flags());
    add_flags(out, "GLOBAL OPTIONS", cmd.inherited_flags());

    // Uses the same filter as documented_commands, so SEE ALSO links the parent and only those
    // children that get pages of their own.
    std::vector<const Command*> related;
    if (cmd.parent() != nullptr) related.push_back(cmd.parent());
    for (const Command* child : listed_children(cmd))
        if (available(*child) && !is_help_command(*child)) related.push_back(child);
    if (!related.empty()) {
        out += ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < related.size(); ++i)
            out +=
                ".BR " + page_ref(*related[i]) + " (1)" + (i + 1 < related.size() ? ",\n" : "\n");
    }
    return out;
}

} // namespace quon::cli
