#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/timestamp.hpp"

// Table cells and sheet values that more than one group shows. Where groups
// show a value in different forms, each form is here under its own name.
namespace quon::pkg::cmdutil {

// What a cell holds when the value is missing: the calls and campaigns
// tables use an em dash, the contacts and flow tables a hyphen.
inline constexpr std::string_view kEmDash = "\u2014";
inline constexpr std::string_view kHyphen = "-";

// "1 minute", "3 minutes".
std::string Plural(std::int64_t count, std::string_view unit);

// At most `limit` characters (code points), the last one "…" when the text
// was cut.
std::string Truncate(std::string_view text, std::size_t limit);
// At most `max_bytes` bytes: the longest prefix of at most max_bytes - 1
// bytes that ends between two characters, then "…".
std::string TruncateBytes(std::string_view text, std::size_t max_bytes);

// The number in international format ("+91 98765 43210"): read as written
// when it carries its country code, else as a number of India; a text that
// is neither comes back unchanged, an empty one as `missing`. Validity is
// not checked.
std::string FormatPhone(std::string_view phone, std::string_view missing);

// "just now" under a minute (and for future times), then whole minutes,
// hours, days (under 30), months of 30 days, or from 365 days on years of
// 365 days, each followed by " ago"; "-" for the zero time.
std::string HumaniseAgo(const record::Timestamp& t, std::chrono::system_clock::time_point now);
std::string HumaniseAgo(const record::Timestamp& t);

// RFC 3339, "YYYY-MM-DD hh:mm:ss[.frac]" in UTC, or "YYYY-MM-DD" at
// midnight UTC; the zero time for anything else.
record::Timestamp ParseTime(std::string_view text);

// Call durations: "0m 42s", "2m 5s", "1h 2m"; "—" for 0 or less.
std::string DurationShort(std::int64_t seconds);
// Flow run durations in whole minutes: "2m 05s", "90m 00s"; below zero as zero.
std::string DurationMinutesPadded(std::int64_t seconds);

} // namespace quon::pkg::cmdutil
