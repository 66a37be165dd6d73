/*
 * Tests `quon auth token`, which prints only the stored access token for a host. When the token
 * has expired, the command checks it against the profile endpoint and, if the API rejects it,
 * renews it through the CLI token endpoint. FakeServer answers by method and path and records
 * every request, so tests can count calls and inspect their headers. CmdEnv holds the keyring, and
 * stored_token shows what was saved afterwards. Tests assert that stdout holds only the token and
 * check the exact error text for each way the command gives up.
 */
#include <gtest/gtest.h>

#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::auth {
namespace {

using pkg::tokenstore::Clock;
using pkg::tokenstore::Token;
using quon::testing::CmdEnv;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::fresh_token;
using quon::testing::RecordedRequest;

// The token expired one minute ago. Passing an empty `refresh` gives a login without a refresh
// token.
Token expiredToken(std::string refresh = "ref-old") {
    return Token{"tok-old", std::move(refresh), Clock::now() - std::chrono::minutes(1), "a b"};
}

TEST(TokenTest, ValidTokenPrintsExactlyTheToken) {
    CmdEnv env;
    env.store_token("https://api.acme.example", fresh_token("tok-1"));
    // A host with no scheme and a trailing slash still finds the token stored under the https URL.
    auto r = env.run({"auth", "token", "--host", "api.acme.example/"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "tok-1\n");
    EXPECT_EQ(r.err, "");
}

TEST(TokenTest, ExpiredTokenIsRenewedThroughTheClient) {
    FakeServer srv;
    // Only the new token is accepted. The first profile call with tok-old gets 401, which triggers
    // the refresh, and the second call with tok-new succeeds, so exactly two profile requests are
    // expected.
    srv.on("GET", "/api/v1/auth/profile", [](const RecordedRequest& req) {
        if (req.header("Authorization") == "Bearer tok-new") return FakeResponse{200, "{}"};
        return FakeResponse{401, R"({"error":"unauthorized"})"};
    });
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{200, R"({"access_token":"tok-new","refresh_token":"ref-new",)"
                             R"("expires_in":3600,"scope":""})"});
    CmdEnv env;
    env.store_token(srv.url(), expiredToken());

    auto r = env.run({"auth", "token", "--host", srv.url()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "tok-new\n");
    EXPECT_EQ(r.err, "");

    auto profile = srv.requests("GET", "/api/v1/auth/profile");
    ASSERT_EQ(profile.size(), 2u);
    EXPECT_EQ(profile[0].header("Authorization"), "Bearer tok-old");
    EXPECT_EQ(profile[1].header("Authorization"), "Bearer tok-new");
    auto stored = env.stored_token(srv.url());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "tok-new");
    EXPECT_EQ(stored->refresh_token, "ref-new");
    // The refresh answer sends an empty scope, and the stored scope keeps the old "a b".
    EXPECT_EQ(stored->scope, "a b");
}

// A zero expiry sends the token to the profile check. The check answers 200 and no token route is
// registered, so no refresh happens and tok-1 itself is printed.
TEST(TokenTest, ZeroExpiryCountsAsExpired) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/profile", FakeResponse{200, "{}"});
    CmdEnv env;
    env.store_token(srv.url(), Token{"tok-1", "ref-1", pkg::tokenstore::kZeroTime, ""});
    // The API still takes the token, so the same token is printed.
    auto r = env.run({"auth", "token", "--host", srv.url()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "tok-1\n");
}

TEST(TokenTest, OtherProfileFailuresAreIgnored) {
    FakeServer srv;
    // Only a rejection from the profile endpoint leads to a refresh. A 500 leaves the old token,
    // which is printed with exit code 0.
    srv.on("GET", "/api/v1/auth/profile", FakeResponse{500, "boom"});
    CmdEnv env;
    env.store_token(srv.url(), expiredToken());
    auto r = env.run({"auth", "token", "--host", srv.url()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "tok-old\n");
}

TEST(TokenTest, Errors) {
    CmdEnv env;
    auto r = env.run({"auth", "token", "--host", "https://api.acme.example"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: not logged in; run `quon auth login`\n");
    EXPECT_EQ(r.out, "");

    // An expired token with an empty refresh token ends with its own message naming both facts.
    env.store_token("https://api.acme.example", expiredToken(""));
    r = env.run({"auth", "token", "--host", "https://api.acme.example"});
    EXPECT_EQ(r.err,
              "error: token expired and no refresh token available; run `quon auth login`\n");
    EXPECT_EQ(r.out, "");

    // "[]" is valid JSON but not a token object, so it is still a decode error.
    env.keyring().entries[{"quon-cli", "broken.example"}] = "[]";
    r = env.run({"auth", "token", "--host", "broken.example"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: decode token: ")) << r.err;
}

TEST(TokenTest, FailedRefreshAsksForLogin) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/profile", FakeResponse{401, R"({"error":"unauthorized"})"});
    // The profile rejects the token and the token endpoint refuses the refresh. The command asks
    // for a login and leaves tok-old in the keyring.
    srv.on("POST", "/api/v1/auth/cli/token", FakeResponse{400, R"({"error":"invalid_grant"})"});
    CmdEnv env;
    env.store_token(srv.url(), expiredToken());
    auto r = env.run({"auth", "token", "--host", srv.url()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: token expired; run `quon auth login`\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(env.stored_token(srv.url())->access_token, "tok-old");
}

} // namespace
} // namespace quon::cmd::auth
