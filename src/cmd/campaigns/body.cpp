/*
 * Builds and rewrites the JSON request bodies for creating and updating campaigns. Bodies built
 * from flags are encoded from a json value. --from text is parsed once to validate it and is then
 * written again by a small tokenizer and writer, so its strings and numbers stay byte for byte.
 * WithPausedStatus uses the same token stream to drop any top-level status member and append
 * "status":"paused". ParseWeekdays turns a comma list into full day names.
 */
#include "cmd/campaigns/body.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/files.hpp"
#include "cli/quote.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::jsonio::Layout;

// All-space input gives an empty view; otherwise the span runs from the first non-space character
// to the last.
std::string_view trimSpace(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// ASCII only: bytes outside A-Z, UTF-8 bytes included, are left as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kWeekdays{{
    {"mon", "Monday"},
    {"tue", "Tuesday"},
    {"wed", "Wednesday"},
    {"thu", "Thursday"},
    {"fri", "Friday"},
    {"sat", "Saturday"},
    {"sun", "Sunday"},
}};

// The lexical pieces of JSON text that a parser has already accepted.
enum class Kind { open, close, colon, comma, scalar };
struct Token {
    Kind kind;
    std::string_view text;
};

// Assumes valid JSON and checks no structure. A string token runs to its closing quote and skips
// the character after each backslash, so "a\"b" stays one token. Any other run up to a stop
// character, such as a number, true, false or null, is one scalar.
std::vector<Token> tokenize(std::string_view s) {
    constexpr std::string_view kStop = " \t\n\r,:[]{}\"";
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const std::size_t start = i;
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            ++i;
            continue;
        case '{':
        case '[':
            out.push_back({Kind::open, s.substr(i++, 1)});
            continue;
        case '}':
        case ']':
            out.push_back({Kind::close, s.substr(i++, 1)});
            continue;
        case ':':
            out.push_back({Kind::colon, s.substr(i++, 1)});
            continue;
        case ',':
            out.push_back({Kind::comma, s.substr(i++, 1)});
            continue;
        case '"':
            ++i;
            while (i < s.size() && s[i] != '"')
                i += s[i] == '\\' ? 2 : 1;
            // Steps past the closing quote, but never beyond the end of an unterminated string.
            i = std::min(i + 1, s.size());
            break;
        default:
            while (i < s.size() && kStop.find(s[i]) == std::string_view::npos)
                ++i;
        }
        out.push_back({Kind::scalar, s.substr(start, i - start)});
    }
    return out;
}

// The indented layout puts a newline and two spaces per depth after each opener and each comma,
// and before each closer. The compact layout emits tokens with no white space, so {"a":[1,2]}
// indented becomes {, then "a": [ at depth 1, then 1, and 2 at depth 2, then ] and }.
std::string write(const std::vector<Token>& tokens, Layout layout) {
    const bool indented = layout == Layout::indented;
    std::string out;
    std::size_t depth = 0;
    auto newline = [&] {
        if (!indented) return;
        out.push_back('\n');
        out.append(2 * depth, ' ');
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Kind::open:
            out += t.text;
            if (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::close) {
                out += tokens[++i].text; // {} and [] stay on one line
                break;
            }
            ++depth;
            newline();
            break;
        case Kind::close:
            // On an unmatched closer, depth stays at zero instead of wrapping around the unsigned
            // value.
            depth = depth > 0 ? depth - 1 : 0;
            newline();
            out += t.text;
            break;
        case Kind::comma:
            out.push_back(',');
            newline();
            break;
        case Kind::colon:
            out += indented ? ": " : ":";
            break;
        case Kind::scalar:
            out += t.text;
            break;
        }
    }
    return out;
}

bool isKey(const Token& t, std::string_view name) {
    if (t.kind != Kind::scalar) return false;
    auto key = pkg::jsonio::parse_json(t.text); // keys may hold escapes
    return key && key->is_string() && key->get_ref<const std::string&>() == name;
}

} // namespace

Result<Body> BodyOf(nlohmann::json value) {
    // nlohmann::json objects keep their keys sorted, which is where the sorted order of flag-built
    // bodies comes from.
    auto text = QUON_TRY(pkg::jsonio::encode(value, Layout::compact));
    return Body{std::move(text), std::move(value)};
}

bool ValidType(std::string_view type) {
    return type == "promotion" || type == "transactional" || type == "operator";
}

Result<std::vector<std::string>> ParseWeekdays(std::string_view text, WeekdayHint hint) {
    // Only white space fails here. A text made only of commas passes this check and fails at the
    // final empty check instead.
    if (trimSpace(text).empty()) return fail("--weekdays must not be empty");
    std::vector<std::string> days;
    std::size_t start = 0;
    // The <= lets the piece after the last comma be read. For example, "mon," yields "mon" and
    // then an empty piece, which is skipped.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = text.substr(start, comma - start);
        start = comma + 1;
        const std::string key = lower(trimSpace(piece));
        if (key.empty()) continue;
        auto day = std::find_if(kWeekdays.begin(), kWeekdays.end(),
                                [&](const auto& d) { return d.first == key; });
        if (day == kWeekdays.end()) {
            if (hint == WeekdayHint::list_valid)
                return fail("invalid weekday {} (valid: mon,tue,wed,thu,fri,sat,sun)",
                            cli::quote(piece));
            return fail("invalid weekday {}", cli::quote(piece));
        }
        if (std::find(days.begin(), days.end(), day->second) == days.end())
            days.emplace_back(day->second);
    }
    if (days.empty()) return fail("--weekdays must list at least one day");
    return days;
}

Result<Body> BodyFromText(std::string_view text) {
    auto value = QUON_TRY(wrap_error(pkg::jsonio::parse_json(text), "parse --from JSON"));
    // null is accepted and kept. Any other non-object fails with a message that names its kind.
    if (!value.is_object() && !value.is_null()) {
        const char* kind = value.is_array()     ? "array"
                           : value.is_string()  ? "string"
                           : value.is_boolean() ? "boolean"
                                                : "number";
        return fail("parse --from JSON: json: cannot decode {} into object", kind);
    }
    // The wire text is the original text laid out again in compact form, not a re-encoding of
    // value, so numbers keep their written digits.
    return Body{Relayout(text, Layout::compact), std::move(value)};
}

Result<Body> ReadFromFile(const std::string& path) {
    auto text = QUON_TRY(wrap_error(read_file(path), "read --from file"));
    return BodyFromText(text);
}

// Expects body.text to be an object. Each top-level member is the run of tokens from its key up to
// the next comma at depth zero. Members keyed status are skipped, the rest are joined again with
// commas, and status comes last. So {"status":"active","x":1} becomes {"x":1,"status":"paused"}.
Body WithPausedStatus(const Body& body) {
    const auto tokens = tokenize(body.text);
    // Members of the top-level object, each as its run of tokens.
    std::vector<Token> kept{tokens.front()};
    std::size_t i = 1;
    while (i + 1 < tokens.size()) {
        std::size_t end = i;
        // The scan stops one short of the last token, so the object's closing brace is never
        // copied into a member.
        for (int depth = 0; end + 1 < tokens.size(); ++end) {
            const Kind k = tokens[end].kind;
            if (depth == 0 && k == Kind::comma) break;
            depth += k == Kind::open ? 1 : k == Kind::close ? -1 : 0;
        }
        if (!isKey(tokens[i], "status")) {
            // A comma goes in only after some member has been kept, so removing a leading status
            // leaves no stray comma.
            if (kept.size() > 1) kept.push_back({Kind::comma, ","});
            kept.insert(kept.end(), tokens.begin() + static_cast<std::ptrdiff_t>(i),
                        tokens.begin() + static_cast<std::ptrdiff_t>(end));
        }
        i = end + 1;
    }
    if (kept.size() > 1) kept.push_back({Kind::comma, ","});
    kept.insert(kept.end(), {{Kind::scalar, "\"status\""},
                             {Kind::colon, ":"},
                             {Kind::scalar, "\"paused\""},
                             {Kind::close, "}"}});
    Body out{write(kept, Layout::compact), body.value};
    // value gets the same change, so the preview and the update diff match the text that is sent.
    out.value["status"] = "paused";
    return out;
}

std::string Relayout(std::string_view json, Layout layout) {
    return write(tokenize(json), layout);
}

} // namespace quon::cmd::campaigns
