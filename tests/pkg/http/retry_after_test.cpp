/*
 * Tests ParseRetryAfter, which turns a Retry-After value into a wait measured from a given now,
 * and checks that the HTTP client marks a request that never reached a server as not_sent.
 */
#include "pkg/http/retry_after.hpp"

#include <gtest/gtest.h>

#include "pkg/http/http.hpp"
#include "support/fake_server.hpp"

namespace quon::pkg::http {
namespace {

using namespace std::chrono_literals;

TEST(RetryAfter, SecondsOrAnHTTPDate) {
    // Wed, 21 Oct 2015 07:28:00 GMT
    const auto now = std::chrono::system_clock::from_time_t(1445412480);
    // Seconds may be padded with spaces, and a count too large to hold is capped at INT64_MAX / 2
    // rather than refused. The three date forms give their distance from now, 30 s, 60 s and 5 s
    // here, and a date already past gives 0. Empty or other text gives nullopt.
    const std::pair<std::string, std::optional<std::chrono::seconds>> cases[] = {
        {"0", 0s},
        {"120", 120s},
        {" 7 ", 7s},
        {"99999999999999999999999", std::chrono::seconds(INT64_MAX / 2)},
        {"Wed, 21 Oct 2015 07:28:30 GMT", 30s},
        {"Wednesday, 21-Oct-15 07:29:00 GMT", 60s},
        {"Wed Oct 21 07:28:05 2015", 5s},
        {"Wed, 21 Oct 2015 07:00:00 GMT", 0s}, // passed
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(ParseRetryAfter(value, now), want) << value;
}

// The fake server is destroyed when its scope closes, so the port refuses the connection before
// any of the POST body can be sent.
TEST(RetryAfter, ARefusedConnectionIsMarkedAsNotSent) {
    std::string url;
    {
        quon::testing::FakeServer gone;
        url = gone.url() + "/api/v1/x";
    }
    Client client;
    auto resp = client.Do(Context::background(), Request{"POST", url, {}, std::string("[]")});
    ASSERT_FALSE(resp.has_value());
    EXPECT_TRUE(resp.error().is(ErrorId::not_sent)) << resp.error().message();
}

} // namespace
} // namespace quon::pkg::http
