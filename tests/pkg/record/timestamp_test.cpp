/*
 * Tests RFC 3339 parsing and formatting of Timestamp, its zero value, and conversion from the
 * system clock.
 */
#include "pkg/record/timestamp.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::record {
namespace {

TEST(Timestamp, ParsesAndWritesBackRfc3339) {
    struct Case {
        const char* in;
        const char* out;
        std::int64_t unix_seconds;
    };
    // All but the last two cases name one instant, 12:30 UTC on 2024-05-01. Output trims trailing
    // fraction zeros, keeps non-zero offsets and writes +00:00 as Z.
    const Case cases[] = {
        {"2024-05-01T12:30:00Z", "2024-05-01T12:30:00Z", 1714566600},
        {"2024-05-01T12:30:00.250Z", "2024-05-01T12:30:00.25Z", 1714566600},
        {"2024-05-01T14:30:00+02:00", "2024-05-01T14:30:00+02:00", 1714566600},
        {"2024-05-01T07:00:00.000000001-05:30", "2024-05-01T07:00:00.000000001-05:30", 1714566600},
        {"2024-05-01T12:30:00+00:00", "2024-05-01T12:30:00Z", 1714566600},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z", -1},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", Timestamp::kZeroUnixSeconds},
    };
    for (const auto& c : cases) {
        const auto t = parse_rfc3339(c.in);
        ASSERT_TRUE(t.has_value()) << c.in << ": " << t.error().message();
        EXPECT_EQ(t->unix_seconds(), c.unix_seconds) << c.in;
        EXPECT_EQ(format_rfc3339(*t).value(), c.out);
    }
}

TEST(Timestamp, RejectsMalformedTimes) {
    // Rejected: date only, space separator, no zone, month 13, 29 February in a non-leap year,
    // hour 24, an empty fraction, a one-digit offset hour, and trailing text.
    for (const char* bad :
         {"", "2024-05-01", "2024-05-01 12:30:00Z", "2024-05-01T12:30:00", "2024-13-01T00:00:00Z",
          "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:30:00.Z",
          "2024-05-01T12:30:00+2:00", "2024-05-01T12:30:00Zjunk", "not a time"}) {
        EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
    }
}

TEST(Timestamp, ZeroValueAndConversions) {
    EXPECT_TRUE(Timestamp().is_zero());
    // The Unix epoch is a real time, distinct from the default zero value.
    EXPECT_FALSE(Timestamp(0, 0).is_zero());
    const auto t = Timestamp::from(std::chrono::system_clock::time_point(std::chrono::seconds(-1)) +
                                   std::chrono::milliseconds(500));
    // −1 s + 500 ms is −0.5 s, stored as −1 seconds plus 500,000,000 nanoseconds, so the
    // nanosecond part stays non-negative.
    EXPECT_EQ(t.unix_seconds(), -1);
    EXPECT_EQ(t.nanos(), 500'000'000);
    // 1714602600 is 22:30 UTC on 2024-05-01.
    EXPECT_EQ(Timestamp(1714602600, 0, -10 * 3600).utc_date(), "2024-05-01");
    EXPECT_FALSE(format_rfc3339(Timestamp(300'000'000'000, 0)).has_value()); // year > 9999
}

} // namespace
} // namespace quon::pkg::record
