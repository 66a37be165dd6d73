#pragma once

#include <string>
#include <string_view>

namespace quon::cli {

// The text in double quotes with Go's escapes, as in messages such as
// unknown command "x" for "quon": backslash escapes for '"', '\\' and control
// characters, \xNN for bytes that are not UTF-8, printable UTF-8 kept as is.
std::string quote(std::string_view text);

// One byte in single quotes the same way ('z', '\'', '\x01').
std::string quote_char(char c);

} // namespace quon::cli
