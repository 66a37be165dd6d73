#include "cli/quote.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace quon::cli {
namespace {

// Decodes one UTF-8 sequence at the front of `s`; returns the code point and
// its length, or -1 and 1 for a byte that does not start a valid sequence.
std::pair<std::int32_t, std::size_t> decode(std::string_view s) {
    auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    // The length comes from the lead byte. Because 0xC0 and 0xC1 never start a valid sequence,
    // two-byte overlong forms are caught here; three- and four-byte overlong forms are caught
    // after decoding.
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || s.size() < len) return {-1, 1};
    // 0x7F >> len keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    std::int32_t r = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {-1, 1};
        r = (r << 6) | (b & 0x3F);
    }
    bool overlong = (len == 3 && r < 0x800) || (len == 4 && r < 0x10000);
    bool surrogate = r >= 0xD800 && r <= 0xDFFF;
    if (overlong || surrogate || r > 0x10FFFF) return {-1, 1};
    return {r, len};
}

// Spaces other than U+0020, format characters, private use and
// non-characters; unassigned code points are taken as printable.
bool printable(std::int32_t r) {
    if (r < 0x20 || (r >= 0x7F && r <= 0xA0) || r == 0xAD) return false;
    if ((r >= 0x600 && r <= 0x605) || r == 0x61C || r == 0x6DD || r == 0x70F) return false;
    if (r == 0x1680 || r == 0x180E || (r >= 0x2000 && r <= 0x200F)) return false;
    if ((r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x206F) || r == 0x3000) return false;
    if ((r >= 0xE000 && r <= 0xF8FF) || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) return false;
    // r & 0xFFFE catches the last two code points of every plane, such as U+FFFE and U+1FFFF.
    if ((r & 0xFFFE) == 0xFFFE || (r >= 0xE0000 && r <= 0xE007F) || r >= 0xF0000) return false;
    return true;
}

void append_escaped(std::string& out, std::int32_t r, std::string_view raw, char quote_mark) {
    switch (r) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    // This is checked after the switch but before printable, because the quote mark is itself
    // printable and would otherwise be copied bare.
    if (r == quote_mark) {
        out += '\\';
        out += quote_mark;
    } else if (r < 0) {
        // An invalid byte has no code point, so it is shown as its own value in hex.
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(raw[0]));
    } else if (printable(r)) {
        out += raw;
    } else if (r < 0x80) {
        out += fmt::format("\\x{:02x}", r);
    } else if (r < 0x10000) {
        out += fmt::format("\\u{:04x}", r);
    } else {
        out += fmt::format("\\U{:08x}", r);
    }
}

} // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        auto [r, len] = decode(text);
        append_escaped(out, r, text.substr(0, len), '"');
        text.remove_prefix(len);
    }
    out += '"';
    return out;
}

std::string quote_char(char c) {
    auto b = static_cast<unsigned char>(c);
    std::string out = "'";
    if (b < 0x80) {
        append_escaped(out, b, std::string_view(&c, 1), '\'');
    } else {
        out += fmt::format("\\x{:02x}", b);
    }
    out += '\'';
    return out;
}

} // namespace quon::cli
