// The help text in the layout users of Go command-line tools know.
#include <algorithm>

#include "cli/help_parts.hpp"
#include "cli/quote.hpp"

namespace quon::cli {
namespace {

// The least width of the name column under "Available Commands".
constexpr std::size_t kMinNamePadding = 11;

std::string trim_right(std::string s) {
    // Everything after the last non-blank is erased; an all-blank string becomes empty.
    auto end = s.find_last_not_of(" \t\r\n\v\f");
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

// The type word shown after the flag name, and the usage without the
// backquotes: "filter through `jq`" shows "--jq jq" and "filter through jq".
std::pair<std::string, std::string> unquote_usage(const Flag& f) {
    // Only the first pair of backquotes counts. A lone backquote leaves the usage as written, and
    // the type word falls back to the flag's type.
    auto open = f.usage.find('`');
    if (open != std::string::npos) {
        auto close = f.usage.find('`', open + 1);
        if (close != std::string::npos) {
            std::string name = f.usage.substr(open + 1, close - open - 1);
            return {name, f.usage.substr(0, open) + name + f.usage.substr(close + 1)};
        }
    }
    std::string type = f.type;
    // Bools show no type word, and three types show shorter names.
    if (type == "bool")
        type.clear();
    else if (type == "float64")
        type = "float";
    else if (type == "int64")
        type = "int";
    else if (type == "stringSlice")
        type = "strings";
    return {type, f.usage};
}

bool default_is_zero(const Flag& f) {
    const auto& d = f.default_text;
    if (f.type == "bool") return d == "false";
    if (f.type == "duration") return d == "0" || d == "0s";
    if (f.type == "string") return d.empty();
    if (f.type == "stringSlice" || f.type == "stringArray") return d == "[]";
    if (f.type == "int" || f.type == "int64" || f.type == "float64") return d == "0";
    // Any other type counts as zero when its default is empty, "false" or "0".
    return d.empty() || d == "false" || d == "0";
}

// One line per flag, usages aligned in one column three blanks after the
// longest "  -s, --name type" part; continuation lines of a usage start in
// that column too.
std::string flag_usages(std::vector<Flag*> flags) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t width = 0;
    for (auto& line : flag_lines(std::move(flags))) {
        // With a shorthand the names start "  -s, --"; without one they start after six blanks, so
        // every "--" lines up in one column.
        std::string left = (line.has_shorthand ? "  " : "      ") + line.names;
        width = std::max(width, left.size());
        lines.emplace_back(std::move(left), std::move(line.usage));
    }
    std::string out;
    for (auto& [left, usage] : lines) {
        // If the widest left part is 20 characters, usages start after 23 blanks, and each newline
        // inside a usage becomes a newline plus 23 blanks.
        std::string indent = "\n" + std::string(width + 3, ' ');
        for (auto pos = usage.find('\n'); pos != std::string::npos;
             pos = usage.find('\n', pos + indent.size())) {
            usage.replace(pos, 1, indent);
        }
        out += left + std::string(width + 3 - left.size(), ' ') + usage + "\n";
    }
    return out;
}

bool has_available_children(const Command& c) {
    return std::any_of(c.commands().begin(), c.commands().end(),
                       [](const auto& child) { return available(*child); });
}

std::string use_line(const Command& c) {
    // The parent's full path plus this command's use text, so a child used as "list" under "app
    // repo" shows "app repo list".
    std::string line = c.parent() != nullptr ? c.parent()->command_path() + " " + c.use : c.use;
    bool has_flags = any_visible(c.local_flags()) || any_visible(c.inherited_flags());
    // " [flags]" is added only when a visible flag exists and the use text does not already
    // contain it.
    if (has_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
    return line;
}

std::string command_list(const Command& c) {
    std::size_t padding = kMinNamePadding;
    // The padding counts every child, including ones that are not listed.
    for (const auto& child : c.commands())
        padding = std::max(padding, child->name().size());
    std::string out;
    for (const Command* child : listed_children(c))
        out += fmt::format("\n  {:<{}} {}", child->name(), padding, child->short_desc);
    return out;
}

std::string usage_text(const Command& c) {
    std::string out = "Usage:";
    for (const auto& line : usage_lines(c))
        out += "\n  " + line;
    if (!c.aliases.empty()) {
        out += "\n\nAliases:\n  " + c.name();
        for (const auto& a : c.aliases)
            out += ", " + a;
    }
    // The sections come in a fixed order: usage, aliases, examples, commands, flags and global
    // flags. The closing pointer to per-command help shows only when commands are listed.
    bool listing = has_available_children(c);
    if (!c.example.empty()) out += "\n\nExamples:\n" + c.example;
    if (listing) out += "\n\nAvailable Commands:" + command_list(c);
    if (auto local = c.local_flags(); any_visible(local)) {
        // trim_right drops the final newline of the flag block, so each section that follows
        // starts after one blank line.
        out += "\n\nFlags:\n" + trim_right(flag_usages(local));
    }
    if (auto inherited = c.inherited_flags(); any_visible(inherited)) {
        out += "\n\nGlobal Flags:\n" + trim_right(flag_usages(inherited));
    }
    if (listing) {
        out += "\n\nUse \"" + c.command_path() +
               " [command] --help\" for more information about a command.";
    }
    return out + "\n";
}

} // namespace

std::vector<FlagLine> flag_lines(std::vector<Flag*> flags) {
    // flags is taken by value, so sorting leaves the caller's order alone.
    std::sort(flags.begin(), flags.end(),
              [](const Flag* a, const Flag* b) { return a->name < b->name; });
    std::vector<FlagLine> lines;
    for (const Flag* f : flags) {
        if (f->hidden) continue;
        FlagLine line;
        line.has_shorthand = f->shorthand != 0;
        line.names =
            line.has_shorthand ? fmt::format("-{}, --{}", f->shorthand, f->name) : "--" + f->name;
        auto [type, usage] = unquote_usage(*f);
        if (!type.empty()) line.names += " " + type;
        // A string's bare value shows as [="v"]. A bool whose bare value is "true" shows nothing,
        // and any other bare value shows as [=v].
        if (!f->no_opt_default.empty()) {
            if (f->type == "string")
                line.names += "[=\"" + f->no_opt_default + "\"]";
            else if (f->type != "bool" || f->no_opt_default != "true")
                line.names += "[=" + f->no_opt_default + "]";
        }
        if (!default_is_zero(*f)) {
            // Only string defaults go through quote; other types show default_text as it stands.
            usage += f->type == "string" ? " (default " + quote(f->default_text) + ")"
                                         : " (default " + f->default_text + ")";
        }
        line.usage = std::move(usage);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool any_visible(const std::vector<Flag*>& flags) {
    return std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return !f->hidden; });
}

std::string description(const Command& c) {
    return trim_right(c.long_desc.empty() ? c.short_desc : c.long_desc);
}

std::vector<std::string> usage_lines(const Command& c) {
    std::vector<std::string> lines;
    if (c.run) lines.push_back(use_line(c));
    if (has_available_children(c)) lines.push_back(c.command_path() + " [command]");
    return lines;
}

bool available(const Command& c) {
    if (c.hidden) return false;
    // A command with no run is available only when some descendant is, through the recursion in
    // has_available_children.
    if (c.run) return true;
    return has_available_children(c);
}

std::vector<const Command*> listed_children(const Command& c) {
    std::vector<const Command*> children;
    for (const auto& child : c.commands())
        if (available(*child) || child->name() == "help") children.push_back(child.get());
    std::sort(children.begin(), children.end(),
              [](const Command* a, const Command* b) { return a->name() < b->name(); });
    return children;
}

std::string Command::help() const {
    std::string out;
    std::string desc = description(*this);
    if (!desc.empty()) out += desc + "\n\n";
    // A command that neither runs nor has subcommands shows only its description.
    if (run || has_commands()) out += usage();
    return out;
}

std::string Command::usage() const {
    return usage_text(*this);
}

} // namespace quon::cli
