#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quon::pkg::text {

inline constexpr char32_t kRuneError = U'\uFFFD';

struct Rune {
    char32_t value;
    std::size_t width; // bytes consumed; 1 for an invalid byte
};

// Decodes the code point starting at s[i] (i < s.size()). An invalid or
// truncated sequence yields kRuneError with width 1, so every byte of a
// broken sequence counts as one character, as Go's decoder counts them.
Rune decode_rune(std::string_view s, std::size_t i);

// The number of code points in s, invalid bytes counted one each.
std::size_t rune_count(std::string_view s);

void append_rune(std::string& out, char32_t r);

} // namespace quon::pkg::text
