/*
 * Formats and parses RFC 3339 timestamps by hand. The formatter writes local time with its offset,
 * and the parser reads fixed-width fields in order and validates ranges only after the whole text
 * has matched. Both map kZeroTime to the token format's zero-time text, and the parser rejects
 * instants that a nanosecond TimePoint cannot hold.
 */
#include "pkg/tokenstore/rfc3339.hpp"

#include <ctime>
#include <limits>
#include <optional>

namespace quon::pkg::tokenstore {

namespace {

constexpr std::string_view kZeroText = "0001-01-01T00:00:00Z";

// Reads exactly `width` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view s, size_t& pos, size_t width) {
    // Fails without moving `pos` when fewer than `width` characters remain or one of them is not
    // an ASCII digit.
    if (pos + width > s.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

// Consumes one character if it is any of `chars`, so "Tt" accepts either case.
bool expect(std::string_view s, size_t& pos, std::string_view chars) {
    if (pos >= s.size() || chars.find(s[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

} // namespace

std::string FormatRFC3339(TimePoint t) {
    // kZeroTime would otherwise print as the Unix epoch.
    if (t == kZeroTime) return std::string(kZeroText);
    // Floor rather than truncation keeps the fraction non-negative before the epoch: -0.5 s gives
    // secs = -1 s and nanos = 500000000.
    auto secs = std::chrono::floor<std::chrono::seconds>(t);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t - secs).count();
    std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
    std::tm local{};
    ::localtime_r(&tt, &local);

    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (nanos != 0) {
        // Pads to nine digits, then trims trailing zeros: 120000000 becomes "12", giving ".12".
        std::string frac = fmt::format("{:09}", nanos);
        frac.erase(frac.find_last_not_of('0') + 1);
        out += '.';
        out += frac;
    }
    // Seconds east of UTC. Any leftover seconds below a minute are dropped, so -19800 becomes 330
    // minutes, written as "-05:30".
    long offset = local.tm_gmtoff;
    if (offset == 0) {
        out += 'Z';
    } else {
        char sign = offset < 0 ? '-' : '+';
        long minutes = (offset < 0 ? -offset : offset) / 60;
        out += fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
    }
    return out;
}

// Fields are read strictly in the order YYYY-MM-DD, T, hh:mm:ss, optional fraction, then Z or
// ±hh:mm; any other shape fails with "not an RFC 3339 time" or a more specific reason.
Result<TimePoint> ParseRFC3339(std::string_view text) {
    auto bad = [&](std::string_view why) { return fail("parsing time \"{}\": {}", text, why); };
    size_t pos = 0;
    auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, "-")) return bad("not an RFC 3339 time");
    auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, "-")) return bad("not an RFC 3339 time");
    auto day = digits(text, pos, 2);
    if (!day || !expect(text, pos, "Tt")) return bad("not an RFC 3339 time");
    auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ":")) return bad("not an RFC 3339 time");
    auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ":")) return bad("not an RFC 3339 time");
    auto second = digits(text, pos, 2);
    if (!second) return bad("not an RFC 3339 time");

    long long nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t start = pos;
        // The first fractional digit is worth 1e8 ns: ".5" gives 500000000 and ".123" gives
        // 123000000. Once scale reaches 0, any further digits add nothing.
        long long scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past nanoseconds are accepted and dropped.
            nanos += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return bad("missing fractional digits");
    }

    int offset_seconds = 0;
    if (expect(text, pos, "Zz")) {
        offset_seconds = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        auto oh = digits(text, pos, 2);
        if (!oh || !expect(text, pos, ":")) return bad("bad time zone offset");
        auto om = digits(text, pos, 2);
        // The offset's hours and minutes are range-checked here, before the date fields are.
        if (!om || *oh > 23 || *om > 59) return bad("bad time zone offset");
        offset_seconds = sign * (*oh * 3600 + *om * 60);
    } else {
        return bad("missing time zone offset");
    }
    if (pos != text.size()) return bad("extra text after the time");

    using namespace std::chrono;
    year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                        std::chrono::day{static_cast<unsigned>(*day)}};
    // The month is checked on its own first, so "2024-13-01" reports the month and not the day.
    if (!date.month().ok()) return bad("month out of range");
    // year_month_day::ok also rejects days past the month's end, such as February 30 in a common
    // year.
    if (!date.ok()) return bad("day out of range");
    if (*hour > 23) return bad("hour out of range");
    if (*minute > 59) return bad("minute out of range");
    // A leap second of 60 is rejected here.
    if (*second > 59) return bad("second out of range");

    // Subtracting the offset converts local time to UTC: "10:00:00+02:00" becomes 08:00:00Z.
    sys_seconds instant = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} -
                          seconds{offset_seconds};
    static const sys_seconds zero = sys_days{std::chrono::year{1} / January / 1};
    // Any spelling of that instant with no fraction maps to kZeroTime, for example
    // "0001-01-01T02:00:00+02:00".
    if (instant == zero && nanos == 0) return kZeroTime;

    // TimePoint counts nanoseconds in 64 bits: roughly the years 1678 to 2261.
    constexpr long long kMaxSeconds = std::numeric_limits<long long>::max() / 1'000'000'000 - 1;
    long long count = instant.time_since_epoch().count();
    // Checked in whole seconds before the nanoseconds are added, so the bound is kept one second
    // inside the limit.
    if (count > kMaxSeconds || count < -kMaxSeconds) return bad("year out of range");
    return TimePoint{
        duration_cast<Clock::duration>(instant.time_since_epoch() + nanoseconds{nanos})};
}

} // namespace quon::pkg::tokenstore
