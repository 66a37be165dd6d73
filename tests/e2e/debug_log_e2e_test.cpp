// --debug against the sandbox: every exchange that sends or receives a
// credential is logged, and none of the credentials appears in the log.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/e2e_env.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/oauth/pkce.hpp"
#include "pkg/tokenstore/store.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

pkg::tokenstore::Token storedToken(const E2EEnv& env) {
    auto tok = pkg::tokenstore::New(nullptr)->Get(pkg::apiclient::HostKey(env.url()));
    EXPECT_TRUE(tok.has_value()) << (tok ? "" : tok.error().message());
    return tok ? *tok : pkg::tokenstore::Token{};
}

// The first capture of `pattern` in `text`, or "".
std::string find(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return "";
    return m[1].str();
}

// Every run of base64url characters in `text` that is as long as a PKCE
// verifier (43): one of them would be the verifier if it had leaked.
std::vector<std::string> verifierShapedWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
            word.push_back(c);
            continue;
        }
        if (word.size() == 43) words.push_back(word);
        word.clear();
    }
    return words;
}

TEST(DebugLogE2E, NoSecretInAnyExchange) {
    E2EEnv env;
    quon::testing::TempDir dir;
    // A browser stand-in that also keeps the consent URL and the redirect
    // that carries the authorization code, to look for them in the log.
    quon::testing::TempDir opener;
    opener.file("xdg-open",
                "#!/bin/sh\n"
                "printf '%s' \"$1\" > " +
                    dir.str() +
                    "/consent-url\n"
                    "exec curl -sS -L -D " +
                    dir.str() +
                    "/redirects -o /dev/null --max-time 20 "
                    "${SSL_CERT_FILE:+--cacert \"$SSL_CERT_FILE\"} \"$1&auto_approve=1\"\n",
                fs::perms::owner_all);
    const std::string path = opener.str() + ":" + std::getenv("PATH");

    std::string log;
    std::vector<std::string> secrets;
    auto run = [&](std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        args.insert(args.begin(), "--debug");
        auto r = env.quon(args, "", extra);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        log += r.err;
        return r;
    };
    auto keepTokens = [&] {
        auto t = storedToken(env);
        secrets.push_back(t.access_token);
        secrets.push_back(t.refresh_token);
    };

    run({"auth", "login", "--host", env.url(), "--timeout", "30s"}, {{"PATH", path}});
    keepTokens();
    const std::string code = find(slurp(dir.path() / "redirects"), "[?&]code=([^&\\s]+)");
    ASSERT_FALSE(code.empty()) << slurp(dir.path() / "redirects");
    secrets.push_back(code);
    const std::string challenge =
        find(slurp(dir.path() / "consent-url"), "[?&]code_challenge=([A-Za-z0-9_-]+)");
    ASSERT_EQ(challenge.size(), 43u);

    // A rejected token renewed by the client, then by `auth refresh` and by
    // `auth token`.
    env.call("POST", "/__sandbox/expire", "{}");
    run({"calls", "list", "--limit", "2"});
    keepTokens();
    run({"auth", "refresh"});
    keepTokens();
    env.call("POST", "/__sandbox/expire", "{}");
    run({"auth", "sessions", "list"});
    keepTokens();

    run({"api", "/campaigns"});
    run({"calls", "recording", "1005", "--download=" + dir.str() + "/call.wav"});
    std::ofstream(dir.path() / "people.csv") << "phone,name\n+919876543210,Asha\n";
    run({"contacts", "import", "292", "--from", dir.str() + "/people.csv"});

    // Each kind of exchange is there...
    const std::string token_endpoint = "* POST " + env.url() + "/api/v1/auth/cli/token";
    for (const std::string& want :
         {token_endpoint, "* GET " + env.url() + "/api/v1/auth/profile",
          "* GET " + env.url() + "/api/v1/recordings/calls/1005/stream",
          "* POST " + env.url() + "/api/v1/databases/292/contacts", std::string("< HTTP/1.1 401"),
          std::string("> Authorization: [redacted]"),
          std::string("\"access_token\":\"[redacted]\""),
          std::string("\"refresh_token\":\"[redacted]\""), std::string("\"code\":\"[redacted]\""),
          std::string("\"code_verifier\":\"[redacted]\"")})
        EXPECT_NE(log.find(want), std::string::npos) << "missing " << want << " in\n" << log;
    std::size_t refreshes = 0;
    for (auto at = log.find(token_endpoint); at != std::string::npos;
         at = log.find(token_endpoint, at + 1))
        ++refreshes;
    EXPECT_EQ(refreshes, 4u) << "login, two renewals and auth refresh:\n" << log;

    // ...and no secret.
    for (const auto& s : secrets) {
        ASSERT_GE(s.size(), 8u);
        EXPECT_EQ(log.find(s), std::string::npos) << "a secret was shown:\n" << log;
    }
    EXPECT_EQ(log.find("Authorization: Bearer"), std::string::npos) << log;
    for (const auto& word : verifierShapedWords(log))
        EXPECT_NE(pkg::oauth::Challenge(word), challenge) << "the verifier was shown:\n" << log;
}

// QUON_DEBUG=1 in the environment asks for the same log; standard output
// does not change.
TEST(DebugLogE2E, EnvironmentVariableAndUnchangedOutput) {
    E2EEnv env;
    env.login();
    auto plain = env.quon({"api", "/campaigns"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    auto logged = env.quon({"api", "/campaigns"}, "", {{"QUON_DEBUG", "1"}});
    ASSERT_EQ(logged.exit_code, 0) << logged.err;
    EXPECT_EQ(logged.out, plain.out);
    EXPECT_TRUE(logged.err.starts_with("* GET " + env.url() + "/api/v1/campaigns\n")) << logged.err;
}

} // namespace
} // namespace quon::e2e
