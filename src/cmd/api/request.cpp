/*
 * Parses and checks the user's input for the api command: the method, the path made into a URL,
 * --header items and --field items. Header names must be HTTP tokens and are canonicalised, and
 * values may not hold CR, LF or NUL. Field values are either kept as strings or, with typed
 * inference, coerced to integer, float, boolean or string in that order. Float parsing accepts
 * underscores between digits, hex mantissas with a binary exponent and inf/nan words, and refuses
 * values that overflow.
 */
#include "cmd/api/request.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cli/quote.hpp"
#include "pkg/http/header.hpp"

namespace quon::cmd::api {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
    auto first = s.find_first_not_of(kSpace);
    // An all-whitespace string trims to empty.
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

// ASCII only, so results do not depend on the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f');
}

bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::optional<std::int64_t> parseDecimalInt(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!isDigit(c)) return std::nullopt;
    // from_chars takes a '-' but no '+'.
    std::string_view text = s[0] == '+' ? digits : s;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "9223372036854775808" overflows, gives nullopt here, and coerce then tries it as a float.
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// The words a float may be spelled as: inf and infinity with an optional
// sign, nan without one, in any letter case.
std::optional<double> specialFloat(std::string_view s) {
    double sign = 1;
    std::string_view word = s;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        if (word[0] == '-') sign = -1;
        word.remove_prefix(1);
        // A signed word must be inf or infinity; "-nan" is refused.
        if (equalFold(word, "inf") || equalFold(word, "infinity"))
            return sign * std::numeric_limits<double>::infinity();
        return std::nullopt;
    }
    if (equalFold(word, "inf") || equalFold(word, "infinity"))
        return std::numeric_limits<double>::infinity();
    if (equalFold(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// Underscores may only separate digits (a base prefix counts as a digit).
bool underscoresOK(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    // saw holds the class of the previous byte: '^' start, '0' digit, '_' underscore, '!' anything
    // else.
    char saw = '^';
    std::size_t i = 0;
    bool hex = false;
    // With the prefix counting as a digit, "0x_1F" passes; "1__0", "_1" and "1_" fail.
    if (s.size() >= 2 && s[0] == '0' && lower(s[1]) == 'x') {
        i = 2;
        saw = '0';
        hex = true;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c) || (hex && isHexDigit(c))) {
            saw = '0';
            continue;
        }
        if (c == '_') {
            if (saw != '0') return false;
            saw = '_';
            continue;
        }
        // An underscore before a non-digit, as in "1_.5", is refused.
        if (saw == '_') return false;
        saw = '!';
    }
    return saw != '_';
}

// Checks the whole text against the float literal syntax (decimal, or a hex
// mantissa with a mandatory binary exponent) and returns it without
// underscores, ready for strtod.
std::optional<std::string> floatLiteral(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
    bool hex = false;
    // At least one byte must follow "0x"; a bare "0x" stays decimal and fails on the 'x'.
    if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
        hex = true;
        out += "0x";
        i += 2;
    }
    bool digits = false, dot = false, underscores = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '_') {
            // Underscores are dropped from the output; underscoresOK later checks where they stood
            // in the original text.
            underscores = true;
        } else if (c == '.' && !dot) {
            dot = true;
            out.push_back(c);
        } else if (hex ? isHexDigit(c) : isDigit(c)) {
            digits = true;
            out.push_back(c);
        } else {
            break;
        }
    }
    // Text with no mantissa digit, such as "." or "e5", is refused.
    if (!digits) return std::nullopt;
    char exp_char = hex ? 'p' : 'e';
    if (i < s.size() && lower(s[i]) == exp_char) {
        out.push_back(exp_char);
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
        // A digit must follow the exponent marker and sign: "1e" and "1e_5" fail.
        if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
        for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) {
            if (s[i] == '_')
                underscores = true;
            else
                out.push_back(s[i]);
        }
    } else if (hex) {
        // A hex mantissa needs 'p': "0x1p4" gives 16, but "0x1F" is refused here as well as by
        // parseDecimalInt, so coerce keeps it as a string.
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    if (underscores && !underscoresOK(s)) return std::nullopt;
    return out;
}

std::optional<double> parseFloat(std::string_view s) {
    // The words come first because floatLiteral accepts digits only.
    if (auto special = specialFloat(s)) return special;
    auto literal = floatLiteral(s);
    if (!literal) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(literal->c_str(), &end);
    // strtod must consume the whole cleaned literal.
    if (end != literal->c_str() + literal->size()) return std::nullopt;
    // Overflow is not a number; underflow rounds towards zero as usual.
    if (std::isinf(v)) return std::nullopt;
    return v;
}

std::optional<bool> parseBool(std::string_view s) {
    // Only these exact spellings count; "tRue" stays a string.
    static constexpr std::array<std::string_view, 5> yes = {"t", "T", "true", "TRUE", "True"};
    static constexpr std::array<std::string_view, 5> no = {"f", "F", "false", "FALSE", "False"};
    for (auto w : yes)
        if (s == w) return true;
    for (auto w : no)
        if (s == w) return false;
    return std::nullopt;
}

} // namespace

bool validMethod(std::string_view method) {
    // Case-sensitive, so a lower-case method must be upper-cased before the check.
    static constexpr std::array<std::string_view, 6> methods = {"GET", "HEAD",  "POST",
                                                                "PUT", "PATCH", "DELETE"};
    for (auto m : methods)
        if (m == method) return true;
    return false;
}

Result<std::string> buildURL(std::string_view host, std::string_view path) {
    if (path.empty()) return fail("path required");
    // A whole URL is used as given, and the host is ignored.
    if (path.starts_with("http://") || path.starts_with("https://")) return std::string(path);
    // Trailing slashes are stripped so the join below never makes "//".
    while (host.ends_with('/'))
        host.remove_suffix(1);
    std::string url(host);
    if (path.starts_with("/api/v1/") || path == "/api/v1") {
        url += path;
    } else if (path.starts_with('/')) {
        url += "/api/v1";
        url += path;
    } else {
        url += "/api/v1/";
        url += path;
    }
    return url;
}

std::string canonicalHeaderKey(std::string_view name) {
    if (!pkg::http::IsHeaderName(name)) return std::string(name);
    std::string out(name);
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Each letter after a '-' is upper-cased and the rest lower-cased: "x-TRACE-id" becomes
        // "X-Trace-Id".
        upper = c == '-';
    }
    return out;
}

Result<HeaderMap> parseHeaders(const std::vector<std::string>& items) {
    HeaderMap headers;
    for (const auto& item : items) {
        auto colon = item.find(':');
        // A colon at position 0, as in ":foo", is refused with the same message as a missing
        // colon.
        if (colon == std::string::npos || colon == 0)
            return fail("invalid --header {} (want \"Key: Value\")", cli::quote(item));
        auto name = trim(std::string_view(item).substr(0, colon));
        if (name.empty()) return fail("invalid --header {} (empty name)", cli::quote(item));
        if (!pkg::http::IsHeaderName(name))
            return fail("invalid --header {} (name is not an HTTP token)", cli::quote(item));
        auto value = trim(std::string_view(item).substr(colon + 1));
        if (!pkg::http::IsHeaderValue(value))
            return fail("invalid --header {} (value holds CR, LF or NUL)", cli::quote(item));
        // Names that differ only in case merge under one canonical key, and their values keep the
        // order given.
        headers[canonicalHeaderKey(name)].emplace_back(value);
    }
    return headers;
}

Result<FieldMap> parseFields(const std::vector<std::string>& items, Inference inference) {
    FieldMap fields;
    for (const auto& item : items) {
        auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("invalid --field {} (want key=value)", cli::quote(item));
        auto key = trim(std::string_view(item).substr(0, eq));
        if (key.empty()) return fail("invalid --field {} (empty key)", cli::quote(item));
        // Unlike the key, the value is not trimmed.
        auto value = std::string_view(item).substr(eq + 1);
        // A later item with the same key overwrites an earlier one.
        fields[std::string(key)] =
            inference == Inference::typed ? coerce(value) : nlohmann::json(std::string(value));
    }
    return fields;
}

nlohmann::json coerce(std::string_view text) {
    // "1" becomes an integer, "1.5" a double and "true" a boolean; "1_000" fails as an integer but
    // parses as the double 1000.
    if (auto i = parseDecimalInt(text)) return *i;
    if (auto d = parseFloat(text)) return *d;
    if (auto b = parseBool(text)) return *b;
    return std::string(text);
}

} // namespace quon::cmd::api
