#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

#include "pkg/cmdutil/format.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/timestamp.hpp"

// Cells and formatters shared by the contacts commands.
namespace quon::cmd::contacts {

// "-" for an empty text; else the number in international format, parsed
// without a default region or, failing that, as an Indian number; a text
// that parses neither way comes back unchanged. Validity is not checked.
std::string FormatPhone(std::string_view phone);

// "1 minute", "5 minutes".
std::string plural(std::int64_t count, std::string_view unit);

// "-" for the zero time; "just now" under a minute (and for future times);
// then whole minutes, hours, days (under 30), months of 30 days, or from
// 365 days on years of 365 days, each followed by " ago".
std::string Humanise(const pkg::record::Timestamp& t, std::chrono::system_clock::time_point now);
std::string Humanise(const pkg::record::Timestamp& t);

// Thousands separated by commas: 1234567 -> "1,234,567", -1000 -> "-1,000".
inline std::string Comma(std::int64_t n) {
    return pkg::cmdutil::FormatInt(n);
}

// A file name from a database name: trimmed and lower-cased; a-z and 0-9
// kept, blanks, "-" and "_" turned into "-", everything else dropped; "-"
// trimmed from both ends. "export" when nothing is left.
std::string Slug(std::string_view name);

// The text cut to `limit` characters (code points), the last being "…".
std::string Truncate(std::string_view text, std::size_t limit);

// RFC 3339 (fractions of any length), "YYYY-MM-DD hh:mm:ss[.frac]" in UTC,
// or "YYYY-MM-DD" at midnight UTC; the zero time for anything else.
pkg::record::Timestamp ParseTime(std::string_view text);

// A JSON number in plain decimal: a whole number within the 64-bit range as
// an integer, any other in the shortest digits that read back, never in
// exponent form (0.0000001, 100000000000000000000).
std::string PlainNumber(const nlohmann::json& number);

// An identifier as the API sent it: a number in decimal (never in exponent
// form), a text unchanged, "<nil>" for null or missing.
std::string FormatID(const nlohmann::json& id);

// A call outcome coloured by its meaning when colour is on.
std::string ColorOutcome(const pkg::iostreams::IOStreams& io, std::string_view status);

// The offset of a 1-indexed page: 0 for pages below 2.
std::int64_t PageOffset(std::int64_t page, std::int64_t limit);

// Adds each KEY=VAL (split at the first "=") to the body as a string, in
// order, so a later key replaces an earlier one.
Status AddFields(nlohmann::json& body, const std::vector<std::string>& fields);

} // namespace quon::cmd::contacts
