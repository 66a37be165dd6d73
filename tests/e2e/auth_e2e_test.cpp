/*
 * End-to-end tests of the auth commands against the sandbox: status, token, refresh after the
 * access token expires, revoking the current session, logout answered on stdin, a failing token
 * endpoint, and the auth.json fallback when no keyring can be reached. Each scene runs quon
 * through a Transcript that records what was printed. The test registers every token it reads from
 * the store or the file. expect_no_secrets then checks that none of them, nor "Bearer", appeared
 * outside `auth token`'s stdout.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmd/auth/sessions/sessions.hpp"
#include "e2e/e2e_env.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/tokenstore/authfile.hpp"
#include "pkg/tokenstore/store.hpp"

namespace quon::e2e {
namespace {

// A session bus address naming a socket that does not exist, so the keyring cannot be reached.
constexpr const char* kDeadBus = "unix:path=/nonexistent/quon-e2e-bus";

// Strips only trailing line feeds and spaces.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Every run of a scene, so that the secrets can be looked for in all of
// them at the end. Only `auth token` may print an access token, and only on
// standard output.
class Transcript {
  public:
    // Holds a reference, so a Transcript must not outlive its E2EEnv.
    explicit Transcript(E2EEnv& env) : env_(env) {}

    QuonRun run(const std::vector<std::string>& args, const std::string& in = "",
                const std::map<std::string, std::string>& extra = {}) {
        QuonRun r = env_.quon(args, in, extra);
        // Only the stdout of `auth token` is left out; its stderr is still recorded.
        bool prints_token = args.size() >= 2 && args[0] == "auth" && args[1] == "token";
        shown_ += (prints_token ? "" : r.out) + r.err + "\n";
        return r;
    }

    // Tokens seen by the test, from `auth token`, the store or auth.json.
    void secret(const std::string& s) {
        // An empty secret is skipped, since find("") would match any transcript.
        if (!s.empty()) secrets_.push_back(s);
    }

    void expect_no_secrets() const {
        EXPECT_EQ(shown_.find("Bearer"), std::string::npos) << shown_;
        for (const auto& s : secrets_)
            EXPECT_EQ(shown_.find(s), std::string::npos) << "a secret was shown:\n" << shown_;
    }

  private:
    E2EEnv& env_;
    std::string shown_;
    std::vector<std::string> secrets_;
};

// The token the binary stored, read through the same keyring.
pkg::tokenstore::Token storedToken(const E2EEnv& env) {
    // Looks the token up under HostKey of the sandbox URL, the same key the login stored it under.
    auto store = pkg::tokenstore::New(nullptr);
    auto tok = store->Get(pkg::apiclient::HostKey(env.url()));
    EXPECT_TRUE(tok.has_value()) << (tok ? "" : tok.error().message());
    // On a failed read, the empty Token's strings are skipped by secret().
    return tok ? *tok : pkg::tokenstore::Token{};
}

TEST(AuthE2E, StatusTokenRefreshAndRevokingTheCurrentSession) {
    E2EEnv env;
    env.login();
    Transcript t(env);
    auto first = storedToken(env);
    t.secret(first.access_token);
    t.secret(first.refresh_token);

    auto r = t.run({"auth", "status"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("✓ Logged in to " + env.url() + "\n")) << r.out;
    EXPECT_NE(r.out.find("  user: demo@acme-calls.example\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  access token: valid for "), std::string::npos) << r.out;

    r = t.run({"auth", "token"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string token = trimmed(r.out);
    EXPECT_EQ(token, first.access_token);
    EXPECT_NE(env.call("GET", "/api/v1/auth/profile", "", token).find("demo@acme-calls.example"),
              std::string::npos);

    // A token the backend no longer takes is renewed by the next API call.
    env.call("POST", "/__sandbox/expire", "{}");
    // This call meets the expired token, refreshes, and both tokens change.
    r = t.run({"auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto renewed = storedToken(env);
    t.secret(renewed.access_token);
    t.secret(renewed.refresh_token);
    EXPECT_NE(renewed.access_token, first.access_token);
    EXPECT_NE(renewed.refresh_token, first.refresh_token);

    // The current session's id comes from the renewed access token, and the list marks that row
    // with "*".
    std::string sid = cmd::auth::sessions::SessionIDFromJWT(renewed.access_token);
    ASSERT_FALSE(sid.empty());
    std::istringstream lines(r.out);
    std::string line, marked;
    while (std::getline(lines, line))
        if (line.find("  *  ") != std::string::npos) marked = line.substr(0, line.find(' '));
    EXPECT_EQ(marked, sid) << r.out;
    EXPECT_EQ(r.err, "");

    // Revoking the session in use also clears the local tokens, so status then reports not logged
    // in.
    r = t.run({"auth", "sessions", "revoke", sid, "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ session revoked. Local tokens cleared — run `quon auth login` to "
                     "reauthenticate.\n");
    r = t.run({"auth", "status"});
    EXPECT_EQ(r.out, "✗ Not logged in to " + env.url() + ".\n  Run quon auth login to sign in.\n");
    t.expect_no_secrets();
}

// logout asks on stdout and reads "y" from piped stdin. It prints its result right after the
// question, and `auth token` then exits 1.
TEST(AuthE2E, LogoutAnsweredFromStdin) {
    E2EEnv env;
    env.login();
    Transcript t(env);
    auto tok = storedToken(env);
    t.secret(tok.access_token);
    t.secret(tok.refresh_token);

    auto r = t.run({"auth", "logout"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Remove quon-cli credentials for " + env.url() + "? [y/N] ✓ removed " +
                         "credentials for " + env.url() + "\n");
    r = t.run({"auth", "token"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: not logged in; run `quon auth login`\n");
    t.expect_no_secrets();
}

TEST(AuthE2E, FailingTokenEndpointDuringRefresh) {
    E2EEnv env;
    env.login();
    Transcript t(env);
    auto tok = storedToken(env);
    t.secret(tok.access_token);
    t.secret(tok.refresh_token);

    env.call("POST", "/__sandbox/expire", "{}");
    env.call("POST", "/__sandbox/faults",
             R"({"path":"/api/v1/auth/cli/token","method":"POST","status":500})");
    auto r = t.run({"auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 1);
    // A failed refresh ends the command with exit 1 and nothing on stdout, and leaves the stored
    // access token as it was.
    EXPECT_EQ(r.err,
              "error: list sessions: apiclient: token refresh failed; run `quon auth login`\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(storedToken(env).access_token, tok.access_token);
    t.expect_no_secrets();
}

// There is no env.login() here. Login runs with the dead bus and curl_opener_dir() first on PATH,
// and warns once that the keyring is unavailable. The tokens go into auth.json with mode 0600.
TEST(AuthE2E, FileFallbackWithoutAKeyring) {
    E2EEnv env;
    Transcript t(env);
    std::map<std::string, std::string> dead_bus{
        {"DBUS_SESSION_BUS_ADDRESS", kDeadBus},
        {"PATH", curl_opener_dir() + ":" + std::getenv("PATH")}};
    auto r = t.run({"auth", "login", "--host", env.url(), "--timeout", "30s"}, "", dead_bus);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string warning = "warning: OS keyring unavailable (";
    auto at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    // A second search from just past the first hit catches a repeated warning.
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "warned twice:\n" << r.err;

    std::string file = env.config_dir() + "/auth.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto saved = pkg::tokenstore::parseTokenMap(text);
    ASSERT_TRUE(saved.has_value()) << text;
    // The file holds an entry under the sandbox's HostKey, and every entry's tokens become
    // secrets.
    ASSERT_EQ(saved->count(pkg::apiclient::HostKey(env.url())), 1u) << text;
    for (const auto& [key, token] : *saved) {
        t.secret(token.access_token);
        t.secret(token.refresh_token);
    }

    // status, run with the same dead bus, finds the login in the file.
    r = t.run({"auth", "status"}, "", dead_bus);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("✓ Logged in to " + env.url() + "\n")) << r.out;
    EXPECT_NE(r.out.find("  user: demo@acme-calls.example\n"), std::string::npos) << r.out;
    t.expect_no_secrets();
}

} // namespace
} // namespace quon::e2e
