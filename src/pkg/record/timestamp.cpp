/*
 * Converts between Timestamp values and RFC 3339 text, using std::chrono's calendar types for the
 * date arithmetic. Parsing checks the fixed layout by position, then reads an optional fraction
 * and a required zone, and validates the date and clock ranges. It stores UTC seconds together
 * with the offset the text carried. Formatting shifts the seconds back by that offset before
 * splitting them into date and time. from() and civil() use floor division, so instants before the
 * epoch still get a non-negative sub-part.
 */
#include "pkg/record/timestamp.hpp"

#include <charconv>

#include <fmt/format.h>

namespace quon::pkg::record {

namespace {

using namespace std::chrono;

// Reads exactly n digits at s[pos].
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    // Bounds are checked before any index is read, so a caller may pass a position past the end
    // and simply get false.
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

struct Civil {
    int year, month, day;
    std::int64_t seconds_of_day;
};

// Splits epoch seconds into a proleptic Gregorian date and seconds since midnight by floor
// division: -1 gives days -1 and rem 86399, that is 1969-12-31 at 23:59:59.
Civil civil(std::int64_t unix_seconds) {
    std::int64_t days = unix_seconds / 86400;
    std::int64_t rem = unix_seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), rem};
}

} // namespace

Timestamp Timestamp::from(system_clock::time_point t) {
    const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    // The same floor split for nanoseconds: -1 ns becomes secs -1 and frac 999999999, so nanos
    // always stays in 0..999999999.
    std::int64_t secs = ns / 1'000'000'000;
    std::int64_t frac = ns % 1'000'000'000;
    if (frac < 0) {
        frac += 1'000'000'000;
        --secs;
    }
    return Timestamp(secs, static_cast<std::int32_t>(frac));
}

std::string Timestamp::utc_date() const {
    const auto c = civil(seconds_);
    return fmt::format("{:04d}-{:02d}-{:02d}", c.year, c.month, c.day);
}

Result<Timestamp> parse_rfc3339(std::string_view s) {
    auto bad = [&] { return fail("parsing time \"{}\" as RFC 3339: invalid format", s); };
    int year, month, day, hour, minute, second;
    // The size check ensures that every fixed index up to 19 is in range, including s[19], which
    // is read just below.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) ||
        s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
        return bad();
    }
    std::size_t pos = 19;
    std::int32_t nanos = 0;
    if (s[pos] == '.') {
        ++pos;
        const std::size_t begin = pos;
        // Each digit weighs a tenth of the one before, starting at 0.1 s: ".25" adds 200000000 +
        // 50000000 = 250000000. After nine digits scale is 0, so further digits are accepted but
        // add nothing.
        std::int64_t scale = 100'000'000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += static_cast<std::int32_t>((s[pos] - '0') * scale);
            scale /= 10;
            ++pos;
        }
        if (pos == begin) return bad();
    }
    std::int32_t offset = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh, om;
        // The checks run in this order so each index is in range before it is read; pos + 3 >=
        // size rejects a text that ends right after the offset hours.
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !digits(s, pos + 4, 2, om)) {
            return bad();
        }
        if (oh > 23 || om > 59)
            return fail("parsing time \"{}\": time zone offset out of range", s);
        offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return bad();
    }
    if (pos != s.size()) return bad();

    const year_month_day ymd{std::chrono::year{year},
                             std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok()) return fail("parsing time \"{}\": day or month out of range", s);
    if (hour > 23 || minute > 59 || second > 59) {
        return fail("parsing time \"{}\": hour, minute or second out of range", s);
    }
    // The clock time is first treated as UTC and then shifted back by the offset: 12:30:00+02:00
    // becomes 10:30:00 UTC, and the offset is kept for formatting.
    const std::int64_t local = sys_days{ymd}.time_since_epoch().count() * std::int64_t{86400} +
                               hour * 3600 + minute * 60 + second;
    return Timestamp(local - offset, nanos, offset);
}

Result<std::string> format_rfc3339(const Timestamp& t) {
    // Adding the offset yields the wall-clock fields in the timestamp's own zone, so a parsed
    // value prints with its original local time.
    const auto c = civil(t.unix_seconds() + t.offset_seconds());
    if (c.year < 0 || c.year > 9999) {
        return fail("Time.MarshalJSON: year outside of range [0,9999]");
    }
    std::string out =
        fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day,
                    c.seconds_of_day / 3600, c.seconds_of_day / 60 % 60, c.seconds_of_day % 60);
    if (t.nanos() != 0) {
        // The fraction is zero-padded to nine digits and then its trailing zeros are removed:
        // 250000000 prints as .25, and 5 prints as .000000005.
        std::string frac = fmt::format("{:09d}", t.nanos());
        while (frac.back() == '0')
            frac.pop_back();
        out += '.';
        out += frac;
    }
    const int off = t.offset_seconds();
    if (off == 0) {
        out += 'Z';
    } else {
        // Hours and minutes come from the absolute value: -5400 seconds prints as -01:30.
        const int a = off < 0 ? -off : off;
        out += fmt::format("{}{:02d}:{:02d}", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    }
    return out;
}

} // namespace quon::pkg::record
