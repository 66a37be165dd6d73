/*
 * Drives auth refresh against a FakeServer that answers the token endpoint, then checks the
 * request sent, the printed result and what the token store holds afterwards. A successful answer
 * replaces the stored access token and expiry and becomes visible to later commands. When the
 * answer omits the refresh token or scope, the stored ones are kept. Every failing answer exits 1
 * and leaves the old token in place, whether it is incomplete, badly typed, an API error or a
 * cross-origin redirect.
 */
#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::auth {
namespace {

using pkg::tokenstore::Clock;
using quon::testing::CmdEnv;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::fresh_token;

// The keys come in an unusual order with an unknown extra field, and both are tolerated. The 5400
// seconds print as 1h30m0s.
constexpr const char* kAnswer =
    R"({"scope":"calls:read","refresh_token":"ref-2","extra":1,)"
    R"("expires_in":5400,"token_type":"Bearer","access_token":"tok-2"})";

TEST(RefreshTest, StoresTheNewTokenAndReportsItsLifetime) {
    FakeServer srv;
    srv.on("POST", "/api/v1/auth/cli/token", FakeResponse{200, kAnswer});
    CmdEnv env;
    // Stored with a trailing slash but read back below without one, so both spellings name the
    // same host.
    env.store_token(srv.url() + "/", fresh_token("tok-1", "ref-1"));

    auto before = Clock::now();
    auto r = env.run({"--host", srv.url(), "auth", "refresh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ tokens refreshed (access expires in 1h30m0s)\n");
    EXPECT_EQ(r.err, "");

    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The body is compact JSON with keys in alphabetical order, carrying the stored refresh token
    // and the CLI version. The old access token goes in the Authorization header.
    EXPECT_EQ(reqs[0].body,
              R"({"cli_version":"1.2.3","grant_type":"refresh_token","refresh_token":"ref-1"})");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-1");

    auto stored = env.stored_token(srv.url());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "tok-2");
    EXPECT_EQ(stored->refresh_token, "ref-2");
    EXPECT_EQ(stored->scope, "calls:read");
    // The new expiry is now plus expires_in, bracketed by clock readings taken before and after
    // the run.
    EXPECT_GE(stored->expires_at, before + std::chrono::seconds(5400));
    EXPECT_LE(stored->expires_at, Clock::now() + std::chrono::seconds(5400));

    // Later commands see the new token.
    r = env.run({"auth", "token", "--host", srv.url()});
    EXPECT_EQ(r.out, "tok-2\n");
}

// The answer is printed as it came; what is stored keeps the refresh token
// and scope that a server not rotating them leaves out.
TEST(RefreshTest, JsonIsOneCompactLineInFixedOrder) {
    FakeServer srv;
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{200, R"({"access_token":"tok-<2>","expires_in":60})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token("tok-1", "ref-1"));
    // The extra positional argument is accepted and ignored.
    auto r = env.run({"--host", srv.url(), "auth", "refresh", "--json", "ignored-arg"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"access_token":"tok-\u003c2\u003e","token_type":"","expires_in":60,)"
                     R"("refresh_token":"","scope":""})"
                     "\n");
    EXPECT_EQ(r.err, "");
    auto stored = env.stored_token(srv.url());
    EXPECT_EQ(stored->access_token, "tok-<2>");
    // The answer has no refresh token or scope, so the ones stored by fresh_token remain.
    EXPECT_EQ(stored->refresh_token, "ref-1");
    EXPECT_EQ(stored->scope, "campaigns:read");
}

TEST(RefreshTest, AnswersThatCannotBeStoredLeaveTheToken) {
    FakeServer collector; // no routes: nothing may arrive there
    FakeServer srv;
    struct Case {
        FakeResponse answer;
        std::string err;
    } cases[] = {
        {{200, R"({"token_type":"Bearer","expires_in":3600})"},
         "error: refresh: token response missing access_token\n"},
        {{307, "", "text/plain", {{"Location", collector.url() + "/collect"}}},
         "error: refresh: Post \"" + srv.url() +
             "/api/v1/auth/cli/token\": refused to follow a redirect to another origin (" +
             collector.url() + ")\n"},
    };
    // One CmdEnv serves both cases, and the token is stored again before each run.
    CmdEnv env;
    for (const auto& c : cases) {
        srv.on("POST", "/api/v1/auth/cli/token", c.answer);
        env.store_token(srv.url(), fresh_token("tok-1", "ref-1"));
        auto r = env.run({"--host", srv.url(), "auth", "refresh"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        auto stored = env.stored_token(srv.url());
        EXPECT_EQ(stored->access_token, "tok-1");
        EXPECT_EQ(stored->refresh_token, "ref-1");
    }
    // The redirect is refused rather than followed, so the collector never receives the request.
    EXPECT_TRUE(collector.requests().empty());
}

TEST(RefreshTest, Errors) {
    CmdEnv env;
    // With no token stored for this host, the error comes from loading the current token.
    auto r = env.run({"--host", "https://api.acme.example", "auth", "refresh"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: load current token: apiclient: not authenticated; run `quon auth "
                     "login`\n");

    // A stored token whose refresh token is empty fails with its own message.
    env.store_token("https://api.acme.example", fresh_token("tok-1", ""));
    r = env.run({"--host", "https://api.acme.example", "auth", "refresh"});
    EXPECT_EQ(r.err, "error: no refresh token; run `quon auth login`\n");

    FakeServer srv;
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{400, R"({"error":"invalid_grant","error_description":"rotated"})"});
    env.store_token(srv.url(), fresh_token("tok-1", "ref-1"));
    r = env.run({"--host", srv.url(), "auth", "refresh"});
    EXPECT_EQ(r.exit_code, 1);
    // The error and error_description fields of the API error body are joined with an em dash.
    EXPECT_EQ(r.err, "error: refresh: api 400: invalid_grant — rotated\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(env.stored_token(srv.url())->access_token, "tok-1");
}

TEST(RefreshTest, WrongAnswerTypeIsADecodeError) {
    FakeServer srv;
    // expires_in given as a string fails decoding, and the old token stays.
    srv.on("POST", "/api/v1/auth/cli/token", FakeResponse{200, R"({"expires_in":"soon"})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token("tok-1", "ref-1"));
    auto r = env.run({"--host", srv.url(), "auth", "refresh"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: refresh: json: cannot decode string into integer"))
        << r.err;
    EXPECT_EQ(env.stored_token(srv.url())->access_token, "tok-1");
}

} // namespace
} // namespace quon::cmd::auth
