// Durations written the way Go prints and parses them: "1h30m0s", "1.5s",
// "300ms", "-1m0s".
#include <cstdint>
#include <string>
#include <utility>

#include "cli/flags.hpp"
#include "cli/quote.hpp"

namespace quon::cli {
namespace {

using u64 = std::uint64_t;
constexpr u64 kNanosecond = 1;
constexpr u64 kMicrosecond = 1000 * kNanosecond;
constexpr u64 kMillisecond = 1000 * kMicrosecond;
constexpr u64 kSecond = 1000 * kMillisecond;
constexpr u64 kMinute = 60 * kSecond;
constexpr u64 kHour = 60 * kMinute;
// 2^63 is the magnitude of the most negative int64 duration, so parsing accepts it only for
// negative input.
constexpr u64 kLimit = u64{1} << 63;

// Prepends the fraction v / 10^prec without trailing zeros (".25"), or
// nothing when it is zero; returns the integer part.
u64 prepend_fraction(std::string& out, u64 v, int prec) {
    // Digits come off the low end of v, and print turns on at the first nonzero one, so trailing
    // zeros are skipped: v=1500000 with prec=6 inserts only "5" and returns 1.
    bool print = false;
    for (int i = 0; i < prec; ++i) {
        char digit = static_cast<char>('0' + v % 10);
        print = print || digit != '0';
        if (print) out.insert(out.begin(), digit);
        v /= 10;
    }
    if (print) out.insert(out.begin(), '.');
    return v;
}

void prepend_int(std::string& out, u64 v) {
    out.insert(0, std::to_string(v));
}

// Gives the nanoseconds in one unit, or 0 for an unknown or empty unit, which parse_duration
// treats as invalid. Both the micro sign and the Greek mu spell microseconds.
u64 unit_of(std::string_view unit) {
    static const std::pair<std::string_view, u64> units[] = {
        {"ns", kNanosecond},
        {"us", kMicrosecond},
        {"\u00b5s", kMicrosecond},
        {"\u03bcs", kMicrosecond},
        {"ms", kMillisecond},
        {"s", kSecond},
        {"m", kMinute},
        {"h", kHour},
    };
    for (auto [name, value] : units)
        if (name == unit) return value;
    return 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string format_duration(std::chrono::nanoseconds d) {
    auto count = d.count();
    bool negative = count < 0;
    // Negating in unsigned arithmetic keeps the most negative count usable: its magnitude 2^63
    // fits in u64 though not in int64.
    u64 u = negative ? 0 - static_cast<u64>(count) : static_cast<u64>(count);
    std::string out;
    if (u < kSecond) {
        // Below a second the unit shrinks instead: 1.5ms, 250ns.
        int prec = 0;
        // Zero returns early, so it prints "0s" rather than a bare unit.
        if (u == 0) return "0s";
        // For example, 1500000 ns takes the millisecond branch, where prec 6 makes it "1.5ms".
        if (u < kMicrosecond) {
            out = "ns";
        } else if (u < kMillisecond) {
            prec = 3;
            out = "\u00b5s";
        } else {
            prec = 6;
            out = "ms";
        }
        u = prepend_fraction(out, u, prec);
        prepend_int(out, u);
    } else {
        out = "s";
        // From one second up, the fraction, seconds, minutes and hours are prepended in turn: 5400
        // s gives "0s", then 90 minutes make "30m0s", then 1 hour makes "1h30m0s". A zero part is
        // dropped only when nothing larger is left, so 3600 s prints "1h0m0s".
        u = prepend_fraction(out, u, 9);
        prepend_int(out, u % 60);
        u /= 60;
        if (u > 0) {
            out.insert(out.begin(), 'm');
            prepend_int(out, u % 60);
            u /= 60;
            if (u > 0) {
                out.insert(out.begin(), 'h');
                prepend_int(out, u);
            }
        }
    }
    if (negative) out.insert(out.begin(), '-');
    return out;
}

Result<std::chrono::nanoseconds> parse_duration(std::string_view text) {
    auto invalid = [&] { return fail("time: invalid duration {}", quote(text)); };
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // "0", "-0" and "+0" are the only inputs accepted without a unit.
    if (s == "0") return std::chrono::nanoseconds{0};
    if (s.empty()) return invalid();

    u64 total = 0;
    while (!s.empty()) {
        // Each pass reads one number and its unit, so "1h30m" takes two passes whose values are
        // added.
        if (s[0] != '.' && !is_digit(s[0])) return invalid();
        u64 whole = 0;
        std::size_t n = 0;
        for (; n < s.size() && is_digit(s[n]); ++n) {
            // The check before multiplying keeps whole*10 from wrapping; the check after it caps
            // the count at 2^63.
            if (whole > (kLimit - 1) / 10) return invalid();
            whole = whole * 10 + static_cast<u64>(s[n] - '0');
            if (whole > kLimit) return invalid();
        }
        bool has_whole = n > 0;
        s.remove_prefix(n);

        // Digits past what fits are dropped, as they cannot matter.
        u64 fraction = 0;
        double scale = 1;
        bool has_fraction = false;
        if (!s.empty() && s[0] == '.') {
            s.remove_prefix(1);
            bool full = false;
            for (n = 0; n < s.size() && is_digit(s[n]); ++n) {
                // Once fraction can take no more digits, the rest are skipped and scale stops
                // growing. The kept digits divided by scale still give the right value.
                if (full || fraction > (kLimit - 1) / 10) {
                    full = true;
                    continue;
                }
                fraction = fraction * 10 + static_cast<u64>(s[n] - '0');
                scale *= 10;
            }
            has_fraction = n > 0;
            s.remove_prefix(n);
        }
        // A dot alone, as in ".s", has neither part and is invalid, while ".5s" and "5.s" pass.
        if (!has_whole && !has_fraction) return invalid();

        n = 0;
        // The unit is the run of characters up to the next digit or dot, so "1h30m" reads the unit
        // "h" and leaves "30m".
        while (n < s.size() && s[n] != '.' && !is_digit(s[n]))
            ++n;
        u64 unit = unit_of(s.substr(0, n));
        if (unit == 0) return invalid();
        s.remove_prefix(n);

        if (whole > kLimit / unit) return invalid();
        whole *= unit;
        if (fraction > 0) {
            // The fraction is scaled by unit/scale in double and truncated: "1.5h" adds 5 *
            // (3.6e12 / 10) = 1.8e12 to 3.6e12, giving 5.4e12 ns.
            whole += static_cast<u64>(static_cast<double>(fraction) *
                                      (static_cast<double>(unit) / scale));
            if (whole > kLimit) return invalid();
        }
        // Both may be 2^63: check before adding, as the sum could wrap.
        if (whole > kLimit - total) return invalid();
        total += whole;
    }
    // A negative total may reach 2^63, which becomes the most negative int64; a positive total
    // must stay below 2^63.
    if (negative) return std::chrono::nanoseconds{static_cast<std::int64_t>(0 - total)};
    if (total > kLimit - 1) return invalid();
    return std::chrono::nanoseconds{static_cast<std::int64_t>(total)};
}

} // namespace quon::cli
