/*
 * Tests the token's expiry check, its RFC 3339 time formatting and parsing, and its JSON encoding
 * and decoding. Formatting depends on the local zone, so those tests set TZ with ScopedEnv and
 * restore it afterwards. Parsing must give back the same instant whatever offset the text carries.
 */
#include "pkg/tokenstore/token.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon::pkg::tokenstore {
namespace {

using namespace std::chrono;
using quon::testing::ScopedEnv;

// Central European time with its summer rule, without needing tzdata.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Builds a UTC instant from calendar fields through sys_days, so no time zone is involved; ns adds
// a sub-second part.
TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
    return TimePoint{sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} +
                     nanoseconds{ns}};
}

// A token counts as expired once less than 30 seconds remain. Exactly 30s still passes, and one
// nanosecond less fails, which pins the boundary to full clock precision.
TEST(TokenExpiredTest, ThirtySecondMargin) {
    const TimePoint now = utc(2024, 5, 1, 12, 0, 0);
    struct Case {
        const char* name;
        TimePoint expires_at;
        bool expired;
    } cases[] = {
        {"31s left", now + 31s, false},
        {"exactly 30s left", now + 30s, false},
        {"30s minus 1ns left", now + 30s - 1ns, true},
        {"29s left", now + 29s, true},
        {"already past", now - 1h, true},
        {"zero time", kZeroTime, true},
    };
    for (const auto& c : cases) {
        Token token{"a", "r", c.expires_at, "s"};
        EXPECT_EQ(token.Expired(now), c.expired) << c.name;
        // The free Expired overload must agree with the member for every case, and it also treats
        // a null token as expired.
        EXPECT_EQ(Expired(&token, now), c.expired) << c.name;
    }
    EXPECT_TRUE(Expired(nullptr, now));
}

// The fraction keeps only its significant digits, so 120000000 ns prints as ".12" and a whole
// second has no fraction. A POSIX TZ string gives the offset with its sign inverted, so
// "<-0330>3:30" means UTC-03:30 and 02:00Z prints as 22:30 on the previous day. The zero time
// prints as Z even under kBerlin.
TEST(RFC3339Test, FormatsInLocalZone) {
    struct Case {
        const char* tz;
        TimePoint t;
        const char* want;
    } cases[] = {
        {"UTC", utc(2024, 3, 5, 7, 8, 9, 123456789), "2024-03-05T07:08:09.123456789Z"},
        {"UTC", utc(2024, 3, 5, 7, 8, 9, 120000000), "2024-03-05T07:08:09.12Z"},
        {"UTC", utc(2024, 3, 5, 7, 8, 9, 1), "2024-03-05T07:08:09.000000001Z"},
        {"UTC", utc(2024, 3, 5, 7, 8, 9), "2024-03-05T07:08:09Z"},
        {"UTC", utc(1969, 12, 31, 23, 59, 59, 500000000), "1969-12-31T23:59:59.5Z"},
        {kBerlin, utc(2024, 1, 15, 23, 30, 0), "2024-01-16T00:30:00+01:00"},
        {kBerlin, utc(2024, 7, 1, 12, 0, 0, 500), "2024-07-01T14:00:00.0000005+02:00"},
        {"<-0330>3:30", utc(2024, 3, 5, 2, 0, 0), "2024-03-04T22:30:00-03:30"},
        {"<+0545>-5:45", utc(2024, 3, 5, 0, 0, 0), "2024-03-05T05:45:00+05:45"},
        {kBerlin, kZeroTime, "0001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        // A new ScopedEnv in each iteration restores TZ before the next case sets its own.
        ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(FormatRFC3339(c.t), c.want) << c.tz;
    }
}

// The parser accepts a lowercase t and z and cuts fraction digits after the ninth without rounding
// (…1234567891234 gives 123456789 ns). Any offset is folded back to UTC, so 02:00+02:00 on year 1
// equals kZeroTime.
TEST(RFC3339Test, ParsesAnyOffset) {
    struct Case {
        const char* text;
        TimePoint want;
    } cases[] = {
        {"2024-03-05T07:08:09Z", utc(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T09:08:09.5+02:00", utc(2024, 3, 5, 7, 8, 9, 500000000)},
        {"2024-03-04T22:30:00.000000001-03:30", utc(2024, 3, 5, 2, 0, 0, 1)},
        {"2024-03-05t07:08:09z", utc(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09.1234567891234Z", utc(2024, 3, 5, 7, 8, 9, 123456789)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        {"0001-01-01T00:00:00Z", kZeroTime},
        {"0001-01-01T02:00:00+02:00", kZeroTime},
    };
    for (const auto& c : cases) {
        auto got = ParseRFC3339(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// Each failure message must begin with the Go-style prefix `parsing time "<text>": `.
// rfind(prefix, 0) == 0 is a starts-with test.
TEST(RFC3339Test, RejectsMalformedTimes) {
    for (const char* text : {
             "", "2024-03-05", "2024-03-05T07:08:09", "2024-03-05 07:08:09Z",
             "2024-03-05T07:08:09.Z", "2024-03-05T07:08:09+2:00", "2024-03-05T07:08:09+0200",
             "2024-03-05T07:08:09+24:00", "2024-03-05T07:08:09Zjunk", "2023-02-29T00:00:00Z",
             "2024-13-01T00:00:00Z", "2024-03-05T24:00:00Z", "2024-03-05T07:60:00Z",
             "2024-03-05T07:08:60Z",
             "1000-01-01T00:00:00Z", // outside the nanosecond clock's range
         }) {
        auto got = ParseRFC3339(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().message().rfind(fmt::format("parsing time \"{}\": ", text), 0), 0)
            << got.error().message();
    }
}

TEST(TokenJSONTest, CompactFormKeepsKeyOrderAndEscapes) {
    ScopedEnv tz("TZ", "UTC");
    Token token{"a<b>&c\"d\\e", "", utc(2024, 3, 5, 7, 8, 9, 250000000), "x\ny\x01\xff\u2028é"};
    EXPECT_EQ(ToJSON(token),
              R"({"access_token":"a\u003cb\u003e\u0026c\"d\\e","refresh_token":"",)"
              R"("expires_at":"2024-03-05T07:08:09.25Z","scope":"x\ny\u0001\ufffd\u2028é"})");
    EXPECT_EQ(
        ToJSON(Token{}),
        R"({"access_token":"","refresh_token":"","expires_at":"0001-01-01T00:00:00Z","scope":""})");
}

// 22:59:59.987654321Z written under kBerlin's summer offset is 00:59:59.987654321+02:00 on the
// next day. Parsing that text must restore an equal Token, nanoseconds included.
TEST(TokenJSONTest, RoundTripInNonUTCZoneKeepsTheInstant) {
    ScopedEnv tz("TZ", kBerlin);
    Token token{"acc", "ref", utc(2024, 7, 1, 22, 59, 59, 987654321), "calls:read stats:read"};
    std::string text = ToJSON(token);
    EXPECT_NE(text.find("\"2024-07-02T00:59:59.987654321+02:00\""), std::string::npos) << text;
    auto back = ParseToken(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, token);
}

// A null value reads like a missing key, giving an empty string or kZeroTime, and unknown keys of
// any type are ignored.
TEST(TokenJSONTest, ParseToleratesMissingUnknownAndNullKeys) {
    auto token = ParseToken(R"({"access_token":"a","refresh_token":null,"extra":[1,2]})");
    ASSERT_TRUE(token) << token.error().message();
    EXPECT_EQ(*token, (Token{"a", "", kZeroTime, ""}));
}

// Only the start of each message is checked. An empty expires_at is a time-parse error, not a
// missing field.
TEST(TokenJSONTest, ParseFailures) {
    struct Case {
        const char* text;
        const char* want_prefix;
    } cases[] = {
        {"not json", "invalid JSON: parse error"},
        {"", "invalid JSON: parse error"},
        {"[1]", "cannot unmarshal array into a token"},
        {R"({"access_token":5})", "cannot unmarshal number into token field access_token"},
        {R"({"expires_at":"tomorrow"})", "parsing time \"tomorrow\""},
        {R"({"expires_at":""})", "parsing time \"\""},
    };
    for (const auto& c : cases) {
        auto got = ParseToken(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message().rfind(c.want_prefix, 0), 0)
            << c.text << " -> " << got.error().message();
    }
}

} // namespace
} // namespace quon::pkg::tokenstore
