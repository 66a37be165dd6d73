#pragma once

#include <cstddef>
#include <string_view>

namespace quon {

// The byte length of the white-space character (Unicode White_Space: ASCII
// blanks and controls, NEL, NBSP, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000) that starts or ends the UTF-8 text; 0 when it
// starts or ends with anything else.
std::size_t leading_space_size(std::string_view s);
std::size_t trailing_space_size(std::string_view s);

// The text without white space at either end.
std::string_view trim_space(std::string_view s);

} // namespace quon
