/*
 * Turns flow timestamps, durations and statuses into short terminal text. ParseTime tries RFC 3339
 * first, then two plain UTC forms, and returns a zero Timestamp for anything else. Humanise shows
 * that zero value as "-" and any other time as a coarse age against a clock reading. Truncate
 * counts UTF-8 runes, not bytes, and ColourStatus returns any status it does not know without
 * colour.
 */
#include "cmd/flow/flowutil.hpp"

#include <charconv>

#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/getfetch.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::flow {

namespace {

// One day is 24 hours. Months below are 30 of these and years are 365, with no calendar
// arithmetic.
constexpr std::chrono::hours kDay{24};

// Reads exactly `width` decimal digits at text[pos].
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    // Fails instead of reading past the end. The width is at most 4 here, so the value cannot
    // overflow an int.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", read as UTC.
std::optional<Timestamp> parseUTC(std::string_view text) {
    // Only the two exact lengths pass: 10 for the date alone, 19 with the time.
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects a day past the end of its month, such as day 31 in a 30-day month, and months 0
    // or 13.
    if (!date.ok()) return std::nullopt;
    // Whole seconds from the Unix epoch to midnight UTC of that date.
    std::int64_t seconds = std::chrono::sys_days(date).time_since_epoch() / std::chrono::seconds(1);
    if (text.size() == 19) {
        auto h = digits(text, 11, 2), m = digits(text, 14, 2), s = digits(text, 17, 2);
        // Second 60 is rejected, so leap seconds do not parse.
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':' || !h || !m || !s || *h > 23 ||
            *m > 59 || *s > 59)
            return std::nullopt;
        seconds += *h * 3600 + *m * 60 + *s;
    }
    return Timestamp(seconds, 0);
}

} // namespace

std::string plural(std::int64_t n, std::string_view unit) {
    // Only exactly 1 stays singular: plural(0, "minute") gives "0 minutes".
    return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s");
}

std::string Humanise(const Timestamp& t, Clock::time_point now) {
    if (t.is_zero()) return "-";
    using std::chrono::duration_cast;
    const auto then = Clock::time_point(duration_cast<Clock::duration>(
        std::chrono::seconds(t.unix_seconds()) + std::chrono::nanoseconds(t.nanos())));
    const auto d = now - then;
    auto ago = [](std::int64_t n, std::string_view unit) { return plural(n, unit) + " ago"; };
    // A time in the future gives a negative d, so it also returns "just now".
    if (d < std::chrono::minutes(1)) return "just now";
    if (d < std::chrono::hours(1))
        return ago(duration_cast<std::chrono::minutes>(d).count(), "minute");
    if (d < kDay) return ago(duration_cast<std::chrono::hours>(d).count(), "hour");
    // Each step floors: 47 hours gives 47 / 24 = "1 day ago".
    if (d < 30 * kDay) return ago(d / kDay, "day");
    if (d >= 365 * kDay) return ago(d / (365 * kDay), "year");
    // Reached only for ages of 30 to 364 days. For example, 45 days gives 45 / 30 = "1 month ago".
    return ago(d / (30 * kDay), "month");
}

std::string Humanise(const Timestamp& t) {
    return Humanise(t, Clock::now());
}

std::string Comma(std::int64_t n) {
    return pkg::cmdutil::FormatInt(n);
}

Timestamp ParseTime(std::string_view text) {
    // An empty text skips both parsers and returns the zero Timestamp.
    if (text.empty()) return {};
    if (auto t = pkg::record::parse_rfc3339(text)) return *t;
    return parseUTC(text).value_or(Timestamp{});
}

std::string FormatDuration(std::chrono::seconds d) {
    // A negative duration shows as "0m 00s". 125 s gives "2m 05s", and minutes are never folded
    // into hours.
    const auto s = std::max<std::int64_t>(d.count(), 0);
    return fmt::format("{}m {:02}s", s / 60, s % 60);
}

std::string ColourStatus(const pkg::iostreams::IOStreams& io, std::string_view status) {
    // Matching is exact and case-sensitive, so "Active" or "active (x)" stays uncoloured.
    for (auto word : {"active", "answered", "completed", "published"})
        if (status == word) return io.green(status);
    for (auto word :
         {"draft", "paused", "running", "waiting", "waiting_for_input", "blocked_for_callback"})
        if (status == word) return io.yellow(status);
    for (auto word : {"error", "failed", "aborted", "archived"})
        if (status == word) return io.red(status);
    return std::string(status);
}

std::string Truncate(std::string_view text, std::size_t n) {
    if (pkg::text::rune_count(text) <= n) return std::string(text);
    // With n of 0 there is no room even for the ellipsis.
    if (n == 0) return {};
    std::string out;
    std::size_t i = 0;
    // Keeps n - 1 runes so that the ellipsis makes n in total: "abcdef" with n = 4 gives "abc…".
    for (std::size_t kept = 0; kept + 1 < n; ++kept) {
        const auto r = pkg::text::decode_rune(text, i);
        pkg::text::append_rune(out, r.value);
        i += r.width;
    }
    return out + "\u2026";
}

std::string Safe(std::string_view text) {
    return pkg::text::TerminalSafe(text);
}

} // namespace quon::cmd::flow
