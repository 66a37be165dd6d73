/*
 * Tests `quon auth status` through CmdEnv. CmdEnv runs a full command line against a keyring and
 * config that it holds, and captures the exit code, stdout and stderr. Each test seeds a token
 * with store_token or a config with write_config, runs the command and compares the output
 * exactly. set_stdout_tty switches on the ANSI colour codes that appear in some expected strings.
 * The cases cover: a missing login as normal output, claim lines read from a JWT payload, expiry
 * and refresh-token lines, host spellings, where the host comes from, and which failures end with
 * exit code 1.
 */
#include <gtest/gtest.h>

#include "cmd/auth/jwt_fixture.hpp"
#include "support/cmd_env.hpp"

namespace quon::cmd::auth {
namespace {

using pkg::tokenstore::Clock;
using pkg::tokenstore::Token;
using quon::testing::CmdEnv;
using testing::make_jwt;
using testing::Pad;

constexpr const char* kHost = "https://api.acme.example";

// The expiry is `left` from now and defaults to one hour. The scope has two spaces between its
// words, yet it is printed as "calls:read, campaigns:write", so runs of whitespace yield no empty
// scope.
Token tokenWith(std::string access, Clock::duration left = std::chrono::hours(1)) {
    return Token{std::move(access), "ref-1", Clock::now() + left, "calls:read  campaigns:write"};
}

// Not being logged in is reported on stdout with exit code 0. On a terminal the cross is yellow
// and the login command is bold.
TEST(StatusTest, NotLoggedInIsNormalOutput) {
    CmdEnv env;
    auto r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "✗ Not logged in to https://api.acme.example.\n"
                     "  Run quon auth login to sign in.\n");
    EXPECT_EQ(r.err, "");

    env.set_stdout_tty(true);
    r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.out, "\x1b[33m✗\x1b[0m Not logged in to https://api.acme.example.\n"
                     "  Run \x1b[1mquon auth login\x1b[0m to sign in.\n");
}

// Each case pairs a JWT payload with the claim lines expected between the header and the scopes
// line. An empty email falls back to user_id. Fractions are cut toward zero, so 42.9 gives 42 and
// -3.7 gives -3. An empty or non-string org_id falls back to organization_id, and a numeric
// organization_id of 12 prints as 12. A null role prints nothing, and an opaque token adds no
// lines at all.
TEST(StatusTest, ClaimLines) {
    struct Case {
        std::string name;
        std::string access_token;
        std::string claim_lines;
    } cases[] = {
        {"email wins over user_id",
         make_jwt(R"({"email":"ann@acme.example","user_id":7,"org_id":"org-1","role":"admin"})"),
         "  user: ann@acme.example\n  org_id: org-1\n  role: admin\n"},
        {"empty email falls back to user_id", make_jwt(R"({"email":"","user_id":42})"),
         "  user_id: 42\n"},
        {"fraction dropped", make_jwt(R"({"user_id":42.9,"org_id":-3.7})"),
         "  user_id: 42\n  org_id: -3\n"},
        {"organization_id fallback", make_jwt(R"({"org_id":"","organization_id":"org-9"})"),
         "  org_id: org-9\n"},
        {"org_id of another type is skipped",
         make_jwt(R"({"org_id":true,"organization_id":12,"role":null})"), "  org_id: 12\n"},
        {"padded payload", make_jwt(R"({"email":"a@b.example"})", Pad::with),
         "  user: a@b.example\n"},
        {"not a JWT", "opaque-access-token", ""},
    };
    for (const auto& c : cases) {
        CmdEnv env;
        // 90 seconds, less the few milliseconds the run takes, prints as "1m30s". Together with
        // the one hour plus 300 ms that prints as "1h0m0s" further down, this shows the remaining
        // time is rounded to the nearest second.
        env.store_token(kHost, tokenWith(c.access_token, std::chrono::seconds(90)));
        auto r = env.run({"auth", "status", "--host", kHost});
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.out, "✓ Logged in to https://api.acme.example\n" + c.claim_lines +
                             "  scopes: calls:read, campaigns:write\n"
                             "  access token: valid for 1m30s\n")
            << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(StatusTest, ExpiryAndRefreshTokenLines) {
    CmdEnv env;
    env.set_stdout_tty(true);
    // A zero expiry prints "expiry unknown". An empty refresh token adds the yellow warning line.
    Token t{"opaque", "", pkg::tokenstore::kZeroTime, ""};
    env.store_token(kHost, t);
    auto r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.out, "\x1b[32m✓\x1b[0m Logged in to https://api.acme.example\n"
                     "  access token: expiry unknown\n"
                     "  \x1b[33mwarning:\x1b[0m no refresh token; once expired you'll need to "
                     "log in again\n");

    // The token expired five minutes ago, but a refresh token now exists. "expired" is shown in
    // yellow with a note about refreshing, and the no-refresh warning is gone.
    t.expires_at = Clock::now() - std::chrono::minutes(5);
    t.refresh_token = "ref";
    env.store_token(kHost, t);
    r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.out, "\x1b[32m✓\x1b[0m Logged in to https://api.acme.example\n"
                     "  access token: \x1b[33mexpired\x1b[0m (will refresh on next call)\n");

    t.expires_at = Clock::now() + std::chrono::hours(1) + std::chrono::milliseconds(300);
    env.store_token(kHost, t);
    // `--no-color` before the subcommand removes the escape codes even though stdout is still a
    // terminal.
    r = env.run({"--no-color", "auth", "status", "--host", kHost});
    EXPECT_EQ(r.out, "✓ Logged in to https://api.acme.example\n"
                     "  access token: valid for 1h0m0s\n");
}

// The token is stored under the bare host. Every spelling (scheme, http or https, trailing
// slashes) finds it, and the header echoes the host as it was typed.
TEST(StatusTest, HostSpellingsNameTheSameToken) {
    CmdEnv env;
    env.store_token("api.acme.example", tokenWith("opaque"));
    for (std::string host : {"https://api.acme.example/", "https://api.acme.example",
                             "http://api.acme.example//", "api.acme.example"}) {
        auto r = env.run({"auth", "status", "--host", host});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.out.starts_with("✓ Logged in to " + host + "\n")) << r.out;
    }
}

TEST(StatusTest, HostComesFromFlagsOrConfig) {
    CmdEnv env;
    env.write_config("host: https://configured.example\n");
    env.store_token("https://configured.example", tokenWith("opaque"));
    auto r = env.run({"auth", "status"});
    EXPECT_TRUE(r.out.starts_with("✓ Logged in to https://configured.example\n")) << r.out;
    // The global flag reaches the command through the configuration.
    r = env.run({"--host", "https://other.example", "auth", "status"});
    EXPECT_TRUE(r.out.starts_with("✗ Not logged in to https://other.example.\n")) << r.out;
}

TEST(StatusTest, FailuresOtherThanNotFoundAreErrors) {
    CmdEnv env;
    // A keyring entry under service "quon-cli" and the bare host key that is not valid JSON gives
    // a decode error with exit code 1, not "not logged in".
    env.keyring().entries[{"quon-cli", "api.acme.example"}] = "{not json";
    auto r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: decode token: ")) << r.err;
    EXPECT_EQ(r.out, "");

    // A config with an unclosed bracket fails while loading, before any keyring read.
    env.write_config("host: [broken\n");
    r = env.run({"auth", "status"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: load config: ")) << r.err;
    EXPECT_EQ(r.out, "");

    // A locked keyring is not a missing login.
    env.write_config("");
    // With the entries cleared and `failing` set, the keyring read itself fails. Only the end of
    // stderr is fixed by the check.
    env.keyring().entries.clear();
    env.keyring().failing = "the keyring is locked and unlocking it needs a password prompt";
    r = env.run({"auth", "status", "--host", kHost});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("error: tokenstore: cannot read the keyring: the keyring is "
                                "locked and unlocking it needs a password prompt\n"))
        << r.err;
    EXPECT_EQ(r.out, "");

    // The command takes no positional arguments.
    r = env.run({"auth", "status", "extra"});
    EXPECT_EQ(r.err, "error: unknown command \"extra\" for \"quon auth status\"\n");
}

} // namespace
} // namespace quon::cmd::auth
