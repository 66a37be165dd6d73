/*
 * Tests JWTClaims, which yields claims only when a token's second dot-separated piece decodes to a
 * JSON object, and FormatTimeLeft, which renders the time between an expiry and a given reference
 * instant.
 */
#include "cmd/auth/authutil.hpp"

#include <gtest/gtest.h>

#include "cmd/auth/jwt_fixture.hpp"

namespace quon::cmd::auth {
namespace {

using testing::make_jwt;
using testing::Pad;

TEST(JWTClaimsTest, DecodesPayloadWithAndWithoutPadding) {
    // Lengths 1 and 2 modulo 3 need padding in the padded form.
    for (std::string payload : {R"({"sid":"s-1"})", R"({"sid":"s-12"})", R"({"sid":"s-123"})"}) {
        // The payloads are 13, 14 and 15 bytes long, so their padded encodings end in two, one and
        // no '=' respectively.
        for (Pad pad : {Pad::none, Pad::with}) {
            auto claims = JWTClaims(make_jwt(payload, pad));
            ASSERT_TRUE(claims.has_value()) << payload;
            EXPECT_EQ((*claims)["sid"], nlohmann::json::parse(payload)["sid"]);
        }
    }
    // Two pieces are enough; the signature is never looked at.
    auto claims = JWTClaims("x." + testing::base64url(R"({"a":1})"));
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["a"], 1);
}

TEST(JWTClaimsTest, NoClaimsForWhatIsNotAJWTObject) {
    // Padding is accepted only in the amount the length calls for: one '=' after the 15-byte
    // payload, or three after the 13-byte one, are both refused.
    for (std::string token : {
             std::string("opaque-token"), std::string(""),
             std::string("a.!!!.c"),                                  // not base64url
             "a." + testing::base64url("[1,2]") + ".c",               // not an object
             "a." + testing::base64url("{\"a\":") + ".c",             // not JSON
             "a." + testing::base64url(R"({"sid":"s-123"})") + "=.c", // needless padding
             "a." + testing::base64url(R"({"sid":"s-1"})") + "===.c", // too much padding
         }) {
        EXPECT_FALSE(JWTClaims(token).has_value()) << token;
    }
}

TEST(FormatTimeLeftTest, RoundsToWholeSeconds) {
    using namespace std::chrono;
    auto now = system_clock::now();
    // Rounding is to the nearest second with halves going up, so 29.5 s shows as 30s and 100 ms as
    // 0s. Zero units after a larger one are written ("1h0m0s"), but leading zero units are not.
    struct Case {
        nanoseconds left;
        std::string text;
    } cases[] = {
        {hours(1), "1h0m0s"},
        {seconds(90), "1m30s"},
        {seconds(30), "30s"},
        {seconds(29) + milliseconds(500), "30s"},
        {seconds(29) + milliseconds(499), "29s"},
        {hours(2) + minutes(3) + seconds(4) + milliseconds(200), "2h3m4s"},
        {milliseconds(100), "0s"},
    };
    // The reference instant is passed in, so results do not depend on how long the test takes.
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeLeft(now + duration_cast<system_clock::duration>(c.left), now), c.text);
}

} // namespace
} // namespace quon::cmd::auth
