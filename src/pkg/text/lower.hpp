#pragma once

#include <string>
#include <string_view>

namespace quon::pkg::text {

// The text with every letter mapped to lower case one code point at a time
// (Unicode's simple mapping: "ÉTAT" -> "état", "İ" -> "i"); bytes that are
// not UTF-8 become U+FFFD.
std::string ToLower(std::string_view s);

} // namespace quon::pkg::text
