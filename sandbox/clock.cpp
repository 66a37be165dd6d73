/*
 * Formats time points as second-precision RFC 3339 text and as Unix seconds, and resolves relative
 * expressions such as now-3d against a supplied now.
 */
#include "sandbox/clock.hpp"

#include <charconv>

#include <fmt/chrono.h>

namespace quon::sandbox {

std::string rfc3339(TimePoint t) {
    // Flooring to whole seconds keeps %S from printing a fractional part.
    auto secs = std::chrono::floor<std::chrono::seconds>(t);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", secs);
}

std::int64_t unix_seconds(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

Result<TimePoint> resolve_relative_time(std::string_view text, TimePoint now) {
    auto bad = [&] { return fail("bad relative time {:?} (want now, now-3d, now+2h30m)", text); };
    if (!text.starts_with("now")) return bad();
    auto rest = text.substr(3);
    if (rest.empty()) return now;
    int sign = rest.front() == '-' ? -1 : rest.front() == '+' ? 1 : 0;
    // rest still holds the sign, so fewer than three characters cannot hold a sign, a digit and a
    // unit.
    if (sign == 0 || rest.size() < 3) return bad();
    rest.remove_prefix(1);
    std::chrono::seconds offset{0};
    while (!rest.empty()) {
        std::int64_t n = 0;
        if (rest.front() < '0' || rest.front() > '9') return bad();
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        // A number at the very end has no unit after it, which is rejected.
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
    // For example, now-2h30m: 2h adds 7200 s and 30m adds 1800 s, so the result is now minus 9000
    // s.
    return now + sign * offset;
}

} // namespace quon::sandbox
