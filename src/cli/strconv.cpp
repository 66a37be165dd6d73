/*
 * Parses integers, floats and booleans with Go's strconv syntax and error texts, and formats
 * floats the way Go's %v does. parse_int reads the digits itself and checks underscore placement
 * afterwards with underscores_ok. parse_float removes underscores, checks signs and the hex
 * prefix, and leaves the digits to std::from_chars, using underflows to tell a too-small result
 * from a too-large one.
 */
#include "cli/strconv.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "cli/quote.hpp"

namespace quon::cli {
namespace {

char lower(char c) {
    // Setting bit 0x20 lower-cases ASCII letters, and no byte that is not a letter becomes one
    // this way.
    return static_cast<char>(c | 0x20);
}

Error syntax_error(std::string_view func, std::string_view text) {
    return Error(fmt::format("strconv.{}: parsing {}: invalid syntax", func, quote(text)));
}

Error range_error(std::string_view func, std::string_view text) {
    return Error(fmt::format("strconv.{}: parsing {}: value out of range", func, quote(text)));
}

// Underscores may only separate digits, or follow a base prefix.
bool underscores_ok(std::string_view s) {
    // `saw` is the class of the last character: '^' at the start, '0' a digit, '_' an underscore,
    // '!' anything else. "1__0", "_1" and "1_" fail, while "0x_1" passes because the prefix counts
    // as a digit.
    char saw = '^';
    std::size_t i = 0;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' &&
        (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
        i = 2;
        saw = '0';
        hex = lower(s[1]) == 'x';
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
            saw = '0';
        } else if (c == '_') {
            if (saw != '0') return false;
            saw = '_';
        } else {
            if (saw == '_') return false;
            saw = '!';
        }
    }
    return saw != '_';
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (lower(c) >= 'a' && lower(c) <= 'z') return lower(c) - 'a' + 10;
    // 99 is larger than every base, so any character that is not a letter or digit gives a syntax
    // error.
    return 99;
}

std::string without_underscores(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

// Whether an out-of-range number is too small rather than too large: a
// negative exponent, or no exponent and no integer digits but zeros.
bool underflows(std::string_view body, std::chars_format format) {
    // "1e-400" underflows by its negative exponent. With no exponent, a number whose integer part
    // is all zeros can only be too small.
    auto e = body.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
    if (e != std::string_view::npos) return e + 1 < body.size() && body[e + 1] == '-';
    auto integer = body.substr(0, body.find('.'));
    return integer.find_first_not_of('0') == std::string_view::npos;
}

} // namespace

Result<std::int64_t> parse_int(std::string_view text, int bits) {
    std::string_view s = text;
    if (s.empty()) return std::unexpected(syntax_error("ParseInt", text));
    bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::unexpected(syntax_error("ParseInt", text));

    int base = 10;
    // A leading 0 on its own means octal, so "010" is 8 and "0" is 0. The prefixes need at least
    // one character after them, so "0x" falls through to octal and fails on 'x'.
    if (s[0] == '0') {
        if (s.size() >= 3 && lower(s[1]) == 'b') {
            base = 2, s.remove_prefix(2);
        } else if (s.size() >= 3 && lower(s[1]) == 'o') {
            base = 8, s.remove_prefix(2);
        } else if (s.size() >= 3 && lower(s[1]) == 'x') {
            base = 16, s.remove_prefix(2);
        } else {
            base = 8, s.remove_prefix(1);
        }
    }

    std::uint64_t magnitude = 0;
    bool overflow = false;
    bool underscores = false;
    for (char c : s) {
        if (c == '_') {
            underscores = true;
            continue;
        }
        int d = digit_value(c);
        if (d >= base) return std::unexpected(syntax_error("ParseInt", text));
        // Overflow is only noted, not returned at once, so a bad digit later in the text still
        // gives a syntax error.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / base) overflow = true;
        magnitude = magnitude * base + d;
    }
    if (underscores && !underscores_ok(text)) {
        return std::unexpected(syntax_error("ParseInt", text));
    }

    // With bits 32 the limit is 2^31, so "-2147483648" fits and "2147483648" is out of range.
    std::uint64_t limit = std::uint64_t{1} << (bits - 1);
    if (overflow || magnitude > limit || (!negative && magnitude == limit)) {
        return std::unexpected(range_error("ParseInt", text));
    }
    // 0 - magnitude wraps in unsigned arithmetic, so the cast gives the negative value, -2^63
    // included.
    if (negative) return static_cast<std::int64_t>(0 - magnitude);
    return static_cast<std::int64_t>(magnitude);
}

Result<std::int64_t> parse_decimal(std::string_view text) {
    std::string_view digits = text;
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::unexpected(syntax_error("ParseInt", text));
    std::uint64_t magnitude = 0;
    // Only digits reach from_chars here; a value beyond 64 bits gives result_out_of_range and so a
    // range error.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    std::uint64_t limit = std::uint64_t{1} << 63;
    if (ec != std::errc{} || magnitude > limit || (!negative && magnitude == limit))
        return std::unexpected(range_error("ParseInt", text));
    if (negative) return static_cast<std::int64_t>(0 - magnitude);
    return static_cast<std::int64_t>(magnitude);
}

Result<double> parse_float(std::string_view text) {
    std::string s = without_underscores(text);
    if (s.size() != text.size() && !underscores_ok(text)) {
        return std::unexpected(syntax_error("ParseFloat", text));
    }
    std::string_view body = s;
    bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    // from_chars would also take "nan(...)" and sign-less input only.
    if (body.empty() || body[0] == '-' || body[0] == '+' ||
        body.find('(') != std::string_view::npos) {
        return std::unexpected(syntax_error("ParseFloat", text));
    }

    auto format = std::chars_format::general;
    // The 0x prefix is cut off before hexadecimal parsing. "0x" on its own stays in general
    // format, where from_chars stops at 'x' and the result is a syntax error.
    if (body.size() > 2 && body[0] == '0' && lower(body[1]) == 'x') {
        body.remove_prefix(2);
        // A hexadecimal mantissa needs a binary exponent.
        if (body.find_first_of("pP") == std::string_view::npos) {
            return std::unexpected(syntax_error("ParseFloat", text));
        }
        format = std::chars_format::hex;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, format);
    // The whole body must be consumed, so "1.5x" is a syntax error even though it starts with 1.5.
    if (ec == std::errc::invalid_argument || end != body.data() + body.size()) {
        return std::unexpected(syntax_error("ParseFloat", text));
    }
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; only overflow is an error.
        if (underflows(body, format)) return negative ? -0.0 : 0.0;
        return std::unexpected(range_error("ParseFloat", text));
    }
    // The sign was stripped before parsing, so it is applied here; "-0" gives -0.0.
    return negative ? -v : v;
}

Result<bool> parse_bool(std::string_view text) {
    for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"})
        if (text == t) return true;
    for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"})
        if (text == f) return false;
    return std::unexpected(syntax_error("ParseBool", text));
}

std::string format_float(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string scientific(buf, sci.ptr);
    // to_chars without a precision writes the shortest digits that read back the same, and the
    // exponent after 'e' picks the form. 1234567 is 1.234567e+06 and stays in exponent form, while
    // 0.0001 is 1e-04 and is rewritten as 0.0001.
    int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    if (exponent < -4 || exponent >= 6) return scientific;
    auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, fixed.ptr);
}

} // namespace quon::cli
