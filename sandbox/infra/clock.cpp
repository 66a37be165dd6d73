/*
 * Converts between system_clock time points and text: RFC 3339 UTC with whole seconds, plain
 * dates, and the relative "now±..." form. Parsing is strict and positional. parse_rfc3339 checks
 * fixed separator offsets, hands the date part to parse_date, and both read their fields with the
 * digits helper. Any deviation yields nullopt rather than a partial result.
 */
#include "sandbox/infra/clock.hpp"

#include <charconv>

#include <fmt/chrono.h>

namespace quon::sandbox {

std::string rfc3339(TimePoint t) {
    // Floors rather than truncates, so a time before the epoch rounds down to the earlier second
    // instead of toward zero.
    auto secs = std::chrono::floor<std::chrono::seconds>(t);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", secs);
}

std::int64_t unix_seconds(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

namespace {

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (auto c : text.substr(pos, width)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::chrono::sys_days> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto y = digits(text, 0, 4);
    auto m = digits(text, 5, 2);
    auto d = digits(text, 8, 2);
    if (!y || !m || !d) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(*y),
                                     std::chrono::month(static_cast<unsigned>(*m)),
                                     std::chrono::day(static_cast<unsigned>(*d))};
    // ok() rejects impossible days: "2023-02-29" passes the digit checks but fails here.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

std::optional<TimePoint> parse_rfc3339(std::string_view text) {
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z') {
        return std::nullopt;
    }
    auto day = parse_date(text.substr(0, 10));
    auto h = digits(text, 11, 2);
    auto m = digits(text, 14, 2);
    auto s = digits(text, 17, 2);
    // A ":60" leap second is rejected along with other out-of-range fields.
    if (!day || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    return TimePoint(*day) + std::chrono::hours(*h) + std::chrono::minutes(*m) +
           std::chrono::seconds(*s);
}

Result<TimePoint> resolve_relative_time(std::string_view text, TimePoint now) {
    auto bad = [&] { return fail("bad relative time {:?} (want now, now-3d, now+2h30m)", text); };
    if (!text.starts_with("now")) return bad();
    auto rest = text.substr(3);
    if (rest.empty()) return now;
    // sign stays 0 for anything but + or -. The size check then requires at least a sign, one
    // digit and a unit, as in "-3d".
    int sign = rest.front() == '-' ? -1 : rest.front() == '+' ? 1 : 0;
    if (sign == 0 || rest.size() < 3) return bad();
    rest.remove_prefix(1);
    std::chrono::seconds offset{0};
    while (!rest.empty()) {
        std::int64_t n = 0;
        if (rest.front() < '0' || rest.front() > '9') return bad();
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        // A number that runs to the end has no unit, as in "now-3", so it is rejected. This also
        // guarantees that rest.front() below exists.
        if (ec != std::errc{} || ptr == rest.data() + rest.size()) return bad();
        rest.remove_prefix(static_cast<std::size_t>(ptr - rest.data()));
        switch (rest.front()) {
        case 'd':
            offset += std::chrono::days(n);
            break;
        case 'h':
            offset += std::chrono::hours(n);
            break;
        case 'm':
            offset += std::chrono::minutes(n);
            break;
        case 's':
            offset += std::chrono::seconds(n);
            break;
        default:
            return bad();
        }
        rest.remove_prefix(1);
    }
    // For "now-2h30m" the offset is 2h + 30m = 9000 s, so the result is now minus 9000 s.
    return now + sign * offset;
}

} // namespace quon::sandbox
