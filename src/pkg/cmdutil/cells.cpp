/*
 * Formats single table values: counts with their unit, shortened texts, phone numbers, elapsed
 * times, parsed timestamps and durations. Truncate counts code points, while TruncateBytes counts
 * bytes but cuts only between characters; both use text::decode_rune to step and end a cut text
 * with "…". HumaniseAgo builds its phrase with Plural.
 */
#include "pkg/cmdutil/cells.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "pkg/phone/phone.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::pkg::cmdutil {

std::string Plural(std::int64_t count, std::string_view unit) {
    // Only exactly 1 is singular, so 0 gives "0 minutes".
    return fmt::format("{} {}{}", count, unit, count == 1 ? "" : "s");
}

std::string Truncate(std::string_view text, std::size_t limit) {
    if (text::rune_count(text) <= limit) return std::string(text);
    // Reached only when the text is longer than `limit`; a limit of 0 then gives an empty string.
    if (limit == 0) return {};
    std::size_t end = 0;
    // Keeps limit - 1 characters so the ellipsis makes `limit` in all: "héllo world" with limit 5
    // gives "héll…".
    for (std::size_t kept = 0; kept + 1 < limit && end < text.size(); ++kept)
        end += text::decode_rune(text, end).width;
    std::string out(text.substr(0, end));
    out += "\u2026";
    return out;
}

std::string TruncateBytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + text::decode_rune(text, end).width;
        // Stops before a character that would push the prefix past max_bytes - 1 bytes: "abcdef"
        // with 4 keeps "abc".
        if (next + 1 > max_bytes) break;
        end = next;
    }
    std::string out(text.substr(0, end));
    out += "\u2026";
    return out;
}

std::string FormatPhone(std::string_view phone, std::string_view missing) {
    if (phone.empty()) return std::string(missing);
    // "ZZ" is the unknown region: only a number with its country code parses.
    for (const char* region : {"ZZ", "IN"})
        if (auto formatted = phone::FormatInternational(phone, region)) return *formatted;
    // Neither region parsed the number.
    return std::string(phone);
}

std::string HumaniseAgo(const record::Timestamp& t, std::chrono::system_clock::time_point now) {
    if (t.is_zero()) return std::string(kHyphen);
    const auto n = record::Timestamp::from(now);
    std::int64_t secs = n.unix_seconds() - t.unix_seconds();
    // Borrows a second when now's fraction is smaller: t at 10.9 s and now at 70.1 s gives 59 s,
    // "just now".
    if (n.nanos() < t.nanos()) --secs;
    constexpr std::int64_t minute = 60, hour = 60 * minute, day = 24 * hour;
    // A negative difference (a future time) also lands here.
    if (secs < minute) return "just now";
    std::string span;
    // The year test comes before the month one: 400 days gives "1 year ago", 364 days "12 months
    // ago".
    if (secs < hour)
        span = Plural(secs / minute, "minute");
    else if (secs < day)
        span = Plural(secs / hour, "hour");
    else if (secs < 30 * day)
        span = Plural(secs / day, "day");
    else if (secs >= 365 * day)
        span = Plural(secs / (365 * day), "year");
    else
        span = Plural(secs / (30 * day), "month");
    return span + " ago";
}

std::string HumaniseAgo(const record::Timestamp& t) {
    return HumaniseAgo(t, std::chrono::system_clock::now());
}

record::Timestamp ParseTime(std::string_view text) {
    if (auto t = record::parse_rfc3339(text)) return *t;
    std::string rewritten(text);
    // A date and time joined by a space at index 10 becomes RFC 3339 by swapping in 'T' and
    // appending 'Z'.
    if (text.size() > 10 && text[10] == ' ') {
        // A date and time without a zone is UTC.
        rewritten[10] = 'T';
        rewritten += 'Z';
    } else if (text.size() == 10) {
        rewritten += "T00:00:00Z";
    } else {
        // Any other shape is the zero time.
        return {};
    }
    // A rewritten text that still does not parse also gives the zero time.
    return record::parse_rfc3339(rewritten).value_or(record::Timestamp{});
}

std::string DurationShort(std::int64_t seconds) {
    if (seconds <= 0) return std::string(kEmDash);
    if (seconds < 60) return fmt::format("0m {}s", seconds);
    // Seconds are dropped from an hour up: 3725 gives "1h 2m".
    if (seconds >= 3600) return fmt::format("{}h {}m", seconds / 3600, seconds % 3600 / 60);
    return fmt::format("{}m {}s", seconds / 60, seconds % 60);
}

std::string DurationMinutesPadded(std::int64_t seconds) {
    const auto s = std::max<std::int64_t>(seconds, 0);
    // Minutes never roll into hours: 3725 gives "62m 05s".
    return fmt::format("{}m {:02}s", s / 60, s % 60);
}

} // namespace quon::pkg::cmdutil
