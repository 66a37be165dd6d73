/*
 * Tests `quon calls recent`, a single GET of /api/v1/calls/recent with a limit. It shows the same
 * table as `calls list` but never a pagination footer, even when the answer carries a total.
 */
#include "cmd/calls/recent.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;

using RecentTest = CallsTest;

TEST_F(RecentTest, LimitDefaultsToTwentyAndNoFooter) {
    server.on("GET", "/api/v1/calls/recent", FakeResponse{200, R"({"success": true, "total": 9,
        "data": [{"id": 3, "status": "busy", "duration": 3725}]})"});
    // The limit defaults to 20, and 0 also falls back to 20.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"recent"}, "limit=20"},
        {{"recent", "-L", "0"}, "limit=20"},
        {{"recent", "--limit=5"}, "limit=5"}};
    for (const auto& [args, query] : cases) {
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, query);
        // 3725 seconds prints as "1h 2m", so the remaining 5 seconds are not shown once hours
        // appear.
        EXPECT_EQ(r.out, "ID  PHONE  STATUS  DURATION  CAMPAIGN  STARTED\n"
                         "3   \u2014      busy    1h 2m     \u2014         \u2014      \n");
    }
}

TEST_F(RecentTest, EmptyAndBackendFailure) {
    // An answer without data prints a sentence. A non-JSON 500 reports the status text and the
    // body without its trailing newline.
    server.on("GET", "/api/v1/calls/recent", FakeResponse{200, R"({"success": true})"});
    auto r = calls({"recent"});
    EXPECT_EQ(r.out, "No recent calls.\n");
    server.on("GET", "/api/v1/calls/recent", FakeResponse{500, "oops\n"});
    r = calls({"recent"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: api 500 Internal Server Error: oops\n");
}

} // namespace
} // namespace quon::cmd::calls
