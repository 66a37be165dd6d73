/*
 * Tests auth sessions revoke, which sends DELETE for one session id and clears the local tokens
 * only when the stored JWT names that same session. It also covers the confirmation prompt on
 * stderr, which needs a terminal on stdin unless -y is given. The remaining cases check that the
 * id is escaped into a single path segment and that API errors are wrapped.
 */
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

constexpr const char* kCleared =
    "✓ session revoked. Local tokens cleared — run `quon auth login` to reauthenticate.\n";

TEST(SessionsRevokeTest, ClearsLocalTokensOnlyForOwnSession) {
    // The sid and session_id claims decide whether the stored token belongs to the revoked
    // session, and sid wins when both are present. A jti alone never counts, and an opaque token
    // cannot match.
    struct Case {
        std::string payload;
        bool cleared;
    } cases[] = {
        {R"({"sid":"s-1"})", true},
        {R"({"session_id":"s-1","jti":"other"})", true},
        {R"({"sid":"s-2","session_id":"s-1"})", false},
        // A jti names the token, not for certain the session.
        {R"({"jti":"s-1"})", false},
        {"", false},
    };
    // A fresh server and environment for each case keep one case's token out of the next.
    for (const auto& c : cases) {
        FakeServer srv;
        srv.on("DELETE", "/api/v1/auth/cli/sessions/s-1", FakeResponse{204, ""});
        CmdEnv env;
        env.store_token(srv.url(), fresh_token(c.payload.empty() ? "opaque" : make_jwt(c.payload)));
        auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "s-1", "-y"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.cleared ? kCleared : "✓ session revoked\n") << c.payload;
        EXPECT_EQ(r.err, "");
        // When cleared, the token is gone from the store; otherwise it is still there.
        EXPECT_EQ(env.stored_token(srv.url()).has_value(), !c.cleared) << c.payload;
    }
}

TEST(SessionsRevokeTest, ConfirmationRules) {
    FakeServer srv;
    srv.on("DELETE", "/api/v1/auth/cli/sessions/s-9", FakeResponse{204, ""});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());

    // No stdin has been set and -y is absent, so the command refuses with exit 1.
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "s-9"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");

    env.set_stdin("n\n", true);
    r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "s-9"});
    EXPECT_EQ(r.exit_code, 0);
    // The prompt and the abort note both go to stderr, and aborting exits 0.
    EXPECT_EQ(r.err, "Revoke session s-9? [y/N]: Aborted.\n");
    EXPECT_EQ(r.out, "");

    env.set_stdin("y\n", true);
    r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "s-9"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "✓ session revoked\n");
    // Only the confirmed run sent a DELETE; the refused and aborted runs sent none.
    EXPECT_EQ(srv.requests().size(), 1u);

    r = env.run({"auth", "sessions", "revoke"});
    // A missing id fails argument checking.
    EXPECT_EQ(r.err, "error: accepts 1 arg(s), received 0\n");
}

TEST(SessionsRevokeTest, IdStaysOnePathSegment) {
    FakeServer srv;
    // Unescaped, "a/../b" would be folded into .../sessions/b.
    srv.on("DELETE", "/api/v1/auth/cli/sessions/a/../b?x", FakeResponse{204, ""});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());
    // The id is escaped, so the server receives it as one segment and "?x" does not become a
    // query.
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "a/../b?x", "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(srv.requests().size(), 1u);
    EXPECT_EQ(srv.requests()[0].query, "");
}

TEST(SessionsRevokeTest, ApiErrorIsWrapped) {
    FakeServer srv;
    srv.on("DELETE", "/api/v1/auth/cli/sessions/nope",
           FakeResponse{404, R"({"error":"not_found","error_description":"no such session"})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token(make_jwt(R"({"sid":"nope"})")));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "revoke", "nope", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: revoke: api 404: not_found — no such session\n");
    // A failed revoke keeps the local token even though the JWT names the same session.
    EXPECT_TRUE(env.stored_token(srv.url()).has_value());
}

} // namespace
} // namespace quon::cmd::auth::sessions
