/*
 * Walks argv down the command tree and builds the unknown-command error. find_command scans with
 * each command's flags in turn and takes the first positional word as a child's name. It then
 * removes that word from argv and repeats with the child. suggestions fills the error's "did you
 * mean" tail from the children whose names are close by edit distance or share the typed prefix.
 */
#include "cli/resolve.hpp"

#include <algorithm>
#include <cctype>

#include "cli/parse.hpp"
#include "cli/quote.hpp"

namespace quon::cli {
namespace {

constexpr std::size_t kSuggestionDistance = 2;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t levenshtein(std::string_view a, std::string_view b) {
    // One-row dynamic programming in which diagonal holds the previous row's value at j-1; "lgin"
    // and "login" come out one insertion apart.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string suggestions(const Command& c, std::string_view word) {
    std::string typed = lower(word);
    std::vector<std::string> names;
    for (const auto& child : c.commands()) {
        // An exact name only fails to match after "--".
        if (child->hidden || child->name() == word) continue;
        std::string name = lower(child->name());
        // Both names are compared in lower case, and a typed prefix also matches, so "lo" suggests
        // "login".
        if (levenshtein(typed, name) <= kSuggestionDistance ||
            (!typed.empty() && name.starts_with(typed))) {
            names.push_back(quote(child->name()));
        }
    }
    if (names.empty()) return {};
    std::string out = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two names read "a" or "b"; three read "a", "b" or "c".
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out + "?";
}

} // namespace

bool is_group(const Command& c) {
    return c.has_commands() && (!c.run || c.args.kind == ArgRule::Kind::arbitrary);
}

Error unknown_command(const Command& c, std::string_view word) {
    return Error(fmt::format("unknown command {} for {}{}", quote(word), quote(c.command_path()),
                             suggestions(c, word)));
}

Result<Resolved> find_command(Command& root, Args argv, Lenient lenient) {
    Command* cur = &root;
    while (!cur->disable_flag_parsing) {
        // Each command's own flags decide which words are taken as values and so which words are
        // positional, so each level is scanned anew.
        auto scanned = QUON_TRY(scan_args(*cur, argv, Apply::no));
        if (scanned.positional.empty()) break;
        std::size_t first = scanned.positional.front();
        // Words after "--" are arguments, never subcommand names.
        if (scanned.terminator != ScannedArgs::npos && first > scanned.terminator) break;
        Command* child = cur->find_child(argv[first]);
        if (child == nullptr) {
            if (is_group(*cur) && lenient == Lenient::no) {
                // Flags still take effect so that, say, --no-color governs
                // how the error is shown; their own errors give way to this one.
                (void)scan_args(*cur, argv, Apply::yes);
                return std::unexpected(unknown_command(*cur, argv[first]));
            }
            break;
        }
        // Erasing the name shifts the rest of argv, so the next pass scans the shortened argv
        // afresh with the child.
        argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(first));
        cur = child;
    }
    return Resolved{cur, std::move(argv)};
}

} // namespace quon::cli
