/*
 * Decodes and encodes UTF-8 by hand. decode_rune validates one sequence by its lead byte and a
 * per-lead range for the second byte, and reports how many bytes it used. rune_count steps through
 * text with it, and append_rune writes a code point back as one to four bytes.
 */
#include "pkg/text/utf8.hpp"

namespace quon::pkg::text {

namespace {

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

Rune decode_rune(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // An ASCII byte is its own code point; the caller must already guarantee i < s.size().
    if (b0 < 0x80) return {b0, 1};
    const std::size_t left = s.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // The accepted ranges of the second byte exclude overlong forms,
    // surrogates and values above U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left >= 2 && continuation(at(1)))
            return {static_cast<char32_t>((b0 & 0x1F) << 6 | (at(1) & 0x3F)), 2};
        return {kRuneError, 1};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return {kRuneError, 1};
        // E0 needs A0 or more, ruling out E0 80 80, which would encode U+0000 again. ED stops at
        // 9F, so U+D800..U+DFFF cannot decode.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (at(1) < lo || at(1) > hi || !continuation(at(2))) return {kRuneError, 1};
        return {static_cast<char32_t>((b0 & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F)), 3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return {kRuneError, 1};
        // F0 90 80 80 is U+10000, the smallest four-byte value, and F4 8F BF BF is U+10FFFF, the
        // largest.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (at(1) < lo || at(1) > hi || !continuation(at(2)) || !continuation(at(3)))
            return {kRuneError, 1};
        return {static_cast<char32_t>((b0 & 0x07) << 18 | (at(1) & 0x3F) << 12 |
                                      (at(2) & 0x3F) << 6 | (at(3) & 0x3F)),
                4};
    }
    // Reached by the continuation bytes 80..BF, the overlong leads C0 and C1, and F5..FF.
    return {kRuneError, 1};
}

std::size_t rune_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : decode_rune(s, i).width;
    }
    return n;
}

// The branch follows the code point's size: U+00E9 takes the two-byte branch and becomes C3 A9.
void append_rune(std::string& out, char32_t r) {
    if (r < 0x80) {
        out.push_back(static_cast<char>(r));
    } else if (r < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (r >> 6)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else if (r < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (r >> 12)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (r >> 18)));
        out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    }
}

} // namespace quon::pkg::text
