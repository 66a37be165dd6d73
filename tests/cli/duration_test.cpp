/*
 * Checks parse_duration and format_duration against Go's duration syntax: an optional sign, then
 * number-unit pairs with optional fractions, summed into nanoseconds. Malformed or overflowing
 * input fails with one fixed message quoting the whole input. Formatting goes the other way and
 * must print even the minimum value.
 */
#include <gtest/gtest.h>

#include "cli/flags.hpp"

namespace quon::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(DurationTest, ParsesGoDurations) {
    struct Case {
        std::string in;
        nanoseconds want;
    };
    // The micro sign U+00B5 and Greek mu U+03BC both mean microseconds; digits past nanosecond
    // precision are dropped; the last case reaches the minimum because the sign applies to the
    // total 2^62 + 2^62 = 2^63.
    const Case cases[] = {
        {"5m", 5min},
        {"1h30m", 90min},
        {"90s", 90s},
        {"1.5h", 90min},
        {"300ms", 300ms},
        {"-1m", -1min},
        {"+2s", 2s},
        {"0", 0ns},
        {"-0", 0ns},
        {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
        {"7\u00b5s", 7us},
        {"7\u03bcs", 7us},
        {".5s", 500ms},
        {"1.s", 1s},
        {"1.0000000001s", 1s},
        {"2562047h47m16.854775807s", nanoseconds::max()},
        {"-2562047h47m16.854775808s", nanoseconds::min()},
        {"-4611686018427387904ns4611686018427387904ns", nanoseconds::min()},
    };
    for (const auto& c : cases) {
        auto got = parse_duration(c.in);
        ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
        EXPECT_EQ(got->count(), c.want.count()) << c.in;
    }
}

TEST(DurationTest, RejectsMalformedDurations) {
    for (std::string bad :
         {"5x", "", "5", "-", "m", ".s", "1..5s", "5 m", "1h-2m", "s5", "2562047h47m16.854775808s",
          "9999999999999999999h",
          // Each part fits; their sum is 2^64, which must not wrap to 0.
          "9223372036854775808ns9223372036854775808ns",
          "-9223372036854775808ns9223372036854775808ns", "1ns9223372036854775808ns"}) {
        // The running sum is checked too: 1ns plus 2^63 ns is one past the maximum, and a negative
        // total of 2^64 is past the minimum.
        auto got = parse_duration(bad);
        ASSERT_FALSE(got.has_value()) << bad;
        EXPECT_EQ(got.error().message(), "time: invalid duration \"" + bad + "\"");
    }
}

TEST(DurationTest, FormatsLikeGo) {
    struct Case {
        nanoseconds in;
        std::string want;
    };
    // Hours and minutes carry a "0s" tail; values under one second use ms, µs or ns with trailing
    // fraction zeros trimmed, so 1500ns is "1.5µs".
    const Case cases[] = {
        {5min, "5m0s"},
        {90min, "1h30m0s"},
        {90s, "1m30s"},
        {0ns, "0s"},
        {1500ms, "1.5s"},
        {300ms, "300ms"},
        {1ns, "1ns"},
        {1500ns, "1.5\u00b5s"},
        {-1min, "-1m0s"},
        {100h, "100h0m0s"},
        {1h + 1ns, "1h0m0.000000001s"},
        {nanoseconds::min(), "-2562047h47m16.854775808s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_duration(c.in), c.want);
}

} // namespace
} // namespace quon::cli
