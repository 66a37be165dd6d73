/*
 * Measures and strips Unicode white space at the ends of UTF-8 text by testing the first or last
 * one, two and three bytes against the encodings of white-space characters.
 */
#include "base/space.hpp"

namespace quon {

namespace {

// Whether the 1 to 3 bytes of `c` encode a white-space character.
bool is_space_sequence(std::string_view c) {
    // Bytes are read as unsigned so comparisons with values above 0x7F work where char is signed.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    switch (c.size()) {
    case 1:
        return b(0) == ' ' || (b(0) >= '\t' && b(0) <= '\r');
    case 2:
        return b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0);
    case 3:
        if (b(0) == 0xE1) return b(1) == 0x9A && b(2) == 0x80;
        if (b(0) == 0xE2 && b(1) == 0x80)
            return (b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF;
        if (b(0) == 0xE2) return b(1) == 0x81 && b(2) == 0x9F;
        return b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80;
    default:
        return false;
    }
}

} // namespace

std::size_t leading_space_size(std::string_view s) {
    // Shorter prefixes are tried first, so "\t..." gives 1 without looking further; empty input
    // skips the loop and gives 0.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (is_space_sequence(s.substr(0, n))) return n;
    return 0;
}

std::size_t trailing_space_size(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (is_space_sequence(s.substr(s.size() - n))) return n;
    return 0;
}

std::string_view trim_space(std::string_view s) {
    // Each pass removes one whole character, so a run of mixed blanks is stripped one at a time;
    // an all-blank input ends empty.
    while (auto n = leading_space_size(s))
        s.remove_prefix(n);
    while (auto n = trailing_space_size(s))
        s.remove_suffix(n);
    return s;
}

} // namespace quon
