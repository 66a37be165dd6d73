#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What only the contacts commands show: file names from database names, and
// identifiers and numbers as the API sent them.
namespace quon::cmd::contacts {

// A file name from a database name: trimmed and lower-cased; a-z and 0-9
// kept, blanks, "-" and "_" turned into "-", everything else dropped; "-"
// trimmed from both ends. "export" when nothing is left.
std::string Slug(std::string_view name);

// A JSON number in plain decimal: a whole number within the 64-bit range as
// an integer, any other in the shortest digits that read back, never in
// exponent form (0.0000001, 100000000000000000000).
std::string PlainNumber(const nlohmann::json& number);

// An identifier as the API sent it: a number in decimal (never in exponent
// form), a text unchanged, "<nil>" for null or missing.
std::string FormatID(const nlohmann::json& id);

// The offset of a 1-indexed page: 0 for pages below 2.
std::int64_t PageOffset(std::int64_t page, std::int64_t limit);

} // namespace quon::cmd::contacts
