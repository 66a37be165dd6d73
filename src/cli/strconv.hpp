#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

// Number and boolean parsing with the syntax and messages of Go's strconv,
// which users of Go command-line tools meet in flag errors:
// strconv.ParseInt: parsing "x": invalid syntax.
namespace quon::cli {

// Base from the prefix (0x, 0o, 0b, a leading 0 for octal), "_" between
// digits; `bits` bounds the signed range (32 or 64).
Result<std::int64_t> parse_int(std::string_view text, int bits);
// Base 10 only: an optional sign and digits, no prefix and no "_"; 64-bit
// range. For ids typed on the command line ("010" is ten).
Result<std::int64_t> parse_decimal(std::string_view text);
// Decimal or hexadecimal (0x1p-2) floats, inf, infinity and nan.
Result<double> parse_float(std::string_view text);
// 1, t, T, TRUE, true, True and their false counterparts.
Result<bool> parse_bool(std::string_view text);

// The shortest text that reads back the same, exponent form from 1e+06 up
// and below 1e-04 (Go's %v).
std::string format_float(double v);

} // namespace quon::cli
