/*
 * Tests auth sessions revoke-all, which lists the CLI sessions, sends DELETE for each one not yet
 * revoked, and then clears the local token. Its own session, named by the sid claim, is deleted
 * last because the token stops working once that session is gone. A failing DELETE is reported as
 * a warning and the rest continue. A failing list aborts the command and keeps the token.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "cmd/auth/jwt_fixture.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::auth::sessions {
namespace {

using auth::testing::make_jwt;
using quon::testing::CmdEnv;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::fresh_token;
using quon::testing::RecordedRequest;

// kDone follows the count of sessions revoked.
constexpr const char* kDone = " session(s). Run `quon auth login` to authenticate again.\n";

TEST(SessionsRevokeAllTest, AllAlreadyRevokedSendsNoDelete) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions",
           FakeResponse{200, R"({"sessions":[{"id":"a","revoked_at":"2024-01-01T00:00:00Z"},)"
                             R"({"id":"b","revoked_at":"2024-01-02T00:00:00Z","scopes":7}]})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());
    // Both sessions already have revoked_at, so only the list request is sent. The scopes value of
    // the wrong type does not fail the command.
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke-all", "--yes"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("✓ revoked 0") + kDone);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(srv.requests().size(), 1u);
    // The local token is cleared even though nothing was revoked.
    EXPECT_FALSE(env.stored_token(srv.url()).has_value());
}

TEST(SessionsRevokeAllTest, FailedDeletesWarnAndTheRestGoOn) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions",
           FakeResponse{200, R"({"sessions":[{"id":"own"},{"id":"x"},{"id":"y"},)"
                             R"({"id":"z","revoked_at":null}]})"});
    // Once our own session is gone the token no longer works.
    std::atomic<bool> own_revoked = false;
    // Builds a DELETE handler that answers with the given status until the own session is revoked,
    // and with 401 after that.
    auto deleted = [&own_revoked](int status) {
        return [&own_revoked, status](const RecordedRequest&) {
            return own_revoked ? FakeResponse{401, R"({"error":"unauthorized"})"}
                               : FakeResponse{status, status == 204 ? "" : "gone\n", "text/plain"};
        };
    };
    srv.on("DELETE", "/api/v1/auth/cli/sessions/x", deleted(204));
    srv.on("DELETE", "/api/v1/auth/cli/sessions/y", deleted(500));
    srv.on("DELETE", "/api/v1/auth/cli/sessions/z", deleted(204));
    srv.on("DELETE", "/api/v1/auth/cli/sessions/own", [&own_revoked](const RecordedRequest&) {
        own_revoked = true;
        return FakeResponse{204, ""};
    });
    CmdEnv env;
    env.store_token(srv.url(), fresh_token(make_jwt(R"({"sid":"own"})")));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke-all", "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // x, z and own count as revoked, and y's 500 becomes a warning. z, whose revoked_at is null,
    // is still deleted.
    EXPECT_EQ(r.out, std::string("✓ revoked 3") + kDone);
    EXPECT_EQ(r.err, "warning: revoke y: api 500 Internal Server Error: gone\n");
    auto reqs = srv.requests();
    // One GET and four DELETEs are sent, with the own session last. Had it come earlier, the later
    // deletes would have received 401.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs.back().path, "/api/v1/auth/cli/sessions/own");
    EXPECT_FALSE(env.stored_token(srv.url()).has_value());
}

TEST(SessionsRevokeAllTest, ConfirmationAndListFailure) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions", FakeResponse{503, ""});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());

    // An empty answer aborts, exits 0 and keeps the token.
    env.set_stdin("\n", true);
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke-all"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Revoke ALL CLI sessions for your account? Other terminals will need to "
                     "re-login. [y/N]: Aborted.\n");
    EXPECT_TRUE(env.stored_token(srv.url()).has_value());

    env.set_stdin("yes\n", true);
    r = env.run({"--host", srv.url(), "auth", "sessions", "revoke-all"});
    EXPECT_EQ(r.exit_code, 1);
    // ends_with skips the prompt that precedes the error on stderr. "yes" confirms, and the list
    // failure leaves the token stored.
    EXPECT_TRUE(r.err.ends_with("error: list sessions: api 503 Service Unavailable: \n")) << r.err;
    EXPECT_TRUE(env.stored_token(srv.url()).has_value());
}

} // namespace
} // namespace quon::cmd::auth::sessions
