#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/command.hpp"
#include "cmd/auth/login.hpp"
#include "pkg/config/config.hpp"
#include "pkg/oauth/pkce.hpp"
#include "pkg/tokenstore/store.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_keyring.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::auth {
namespace {

using namespace std::chrono_literals;
using pkg::tokenstore::Token;
using pkg::tokenstore::testing::FakeKeyring;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// Both tokens begin with "secret-", so the output streams can be searched for leaks.
const char* kTokenBody = R"({"access_token":"secret-access-1","token_type":"Bearer",)"
                         R"("expires_in":3600,"refresh_token":"secret-refresh-1","scope":"x"})";
// The built-in scopes as they appear in the consent URL, form-encoded with ':' as %3A and spaces
// as '+'.
const char* kBuiltinScopes = "campaigns%3Aread+campaigns%3Awrite+calls%3Aread+calls%3Atrigger+"
                             "contacts%3Aread+contacts%3Awrite+flows%3Aread+flows%3Atrigger+"
                             "webhooks%3Atrigger+stats%3Aread";

// Standard error as the command writes it, readable by a test thread meanwhile.
class SharedBuf : public std::streambuf {
  public:
    // Returns a copy taken under the lock, so a polling thread never reads the string while the
    // command thread appends to it.
    std::string str() {
        std::lock_guard lock(mu_);
        return data_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        data_.clear();
    }

  private:
    // Both write paths take the same mutex: overflow handles single characters and xsputn handles
    // runs.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mu_);
            data_ += traits_type::to_char_type(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mu_);
        data_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    std::mutex mu_;
    std::string data_;
};

// The pairs of a URL's query, in their order, form-decoded.
std::vector<std::pair<std::string, std::string>> queryPairs(std::string_view url) {
    // Splits the text after the first '?' on '&', and each pair at its first '='; passing true to
    // decode_url also turns '+' back into spaces.
    std::vector<std::pair<std::string, std::string>> pairs;
    auto mark = url.find('?');
    if (mark == std::string_view::npos) return pairs;
    std::istringstream rest(std::string(url.substr(mark + 1)));
    for (std::string pair; std::getline(rest, pair, '&');) {
        auto eq = pair.find('=');
        pairs.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                           httplib::detail::decode_url(pair.substr(eq + 1), true));
    }
    return pairs;
}

// Gives the first matching value, or "" when the key is absent or the URL has no query.
std::string queryValue(std::string_view url, std::string_view key) {
    for (auto& [k, v] : queryPairs(url))
        if (k == key) return v;
    return "";
}

// Does what the authorization server's redirect makes a browser do: a GET of
// the consent URL's redirect_uri with `reply` as its query, where "{state}"
// stands for the state the consent URL carries. Returns the page's status.
int redirect(std::string_view consent_url, std::string reply) {
    // Only the first "{state}" is replaced; 7 is its length.
    if (auto at = reply.find("{state}"); at != std::string::npos)
        reply.replace(at, 7, queryValue(consent_url, "state"));
    std::string uri = queryValue(consent_url, "redirect_uri");
    const std::string prefix = "http://127.0.0.1:";
    // The callback must be a loopback URL ending in /callback; stoi then reads the port digits and
    // stops at the '/'.
    EXPECT_TRUE(uri.starts_with(prefix) && uri.ends_with("/callback")) << uri;
    httplib::Client browser("127.0.0.1", std::stoi(uri.substr(prefix.size())));
    // Without this the client would encode the reply's '%' and '+' a second time.
    browser.set_url_encode(false); // the reply is already encoded
    auto res = browser.Get("/callback?" + reply);
    // -1 stands for no response at all, so a refused connection fails the caller's status check.
    return res ? res->status : -1;
}

struct LoginRun {
    Status status;
    std::string out;
    std::string err;
    std::vector<std::string> opened; // URLs handed to the browser
    // Empty when the run succeeded, so tests can compare an expected message directly.
    std::string error() const { return status ? "" : status.error().message(); }
};

// The login command on its own, with buffer streams, a private configuration
// directory, an in-memory keyring, a fake backend and a stand-in browser.
class LoginTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir_ exists before env_ points XDG_CONFIG_HOME at
    // it, and keyring_ is set before store_ takes ownership of it through the unique_ptr.
    LoginTest()
        : env_("XDG_CONFIG_HOME", dir_.str()), keyring_(new FakeKeyring),
          store_(nullptr, std::unique_ptr<FakeKeyring>(keyring_)) {}

    // Each call clears err_ and builds new streams and a new factory, but reuses the same store
    // and config directory, so tokens and config from earlier runs in one test remain.
    LoginRun login(std::vector<std::string> args, const Context& ctx = Context::background()) {
        std::istringstream in;
        std::ostringstream out;
        err_.clear();
        std::ostream err(&err_);
        pkg::iostreams::IOStreams io;
        io.in = &in;
        io.out = &out;
        io.err_out = &err;
        auto f = pkg::factory::NewWith({&io, &store_});
        f->AppVersion = version;

        LoginRun r;
        // The run function is wrapped only to set OpenBrowser and ProfileTimeout from the
        // fixture's fields before calling the real loginRun.
        auto cmd = NewCmdLogin(*f, [&](const Context& c, LoginOptions& o) {
            o.OpenBrowser = [&](std::string_view url) {
                // The URL is recorded before the browser is called, so it is kept even when the
                // callback fails.
                r.opened.emplace_back(url);
                return browser(r.opened.back());
            };
            o.ProfileTimeout = profile_timeout;
            return loginRun(c, o);
        });
        r.status = cli::execute(*cmd, ctx, args, out);
        r.out = out.str();
        r.err = err_.str();
        return r;
    }

    // Standard error of the run in progress.
    std::string errSoFar() { return err_.str(); }
    // Turns the store's result into an optional, so a missing token tests as false.
    std::optional<Token> stored(const std::string& key) {
        auto tok = store_.Get(key);
        return tok ? std::optional(*tok) : std::nullopt;
    }
    // A missing file reads as an empty string, which the failure tests rely on.
    std::string configFile() const {
        std::ifstream in(dir_.str() + "/quon/config.yml");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Creates the quon directory first so config can be written before any login has made it.
    void writeConfig(const std::string& yaml) {
        std::filesystem::create_directories(dir_.path() / "quon");
        std::ofstream(dir_.path() / "quon/config.yml") << yaml;
    }
    // Tokens are keyed by the backend's host and port, without a scheme.
    std::string hostKey() const { return "127.0.0.1:" + std::to_string(server.port()); }
    void serveToken(FakeResponse resp = {200, kTokenBody}) {
        server.on("POST", "/api/v1/auth/cli/token", std::move(resp));
    }
    void serveProfile(FakeResponse resp) {
        server.on("GET", "/api/v1/auth/profile", std::move(resp));
    }

    // The '+' and pre-release parts check that the version is percent-encoded in the consent URL
    // but sent as is in the body and User-Agent.
    std::string version = "1.4.0-rc.1+build.7";
    // Handed to the command as its limit on the profile request.
    std::chrono::nanoseconds profile_timeout = 10s;
    // Approves at once: the redirect carries a code and the right state.
    std::function<Status(const std::string&)> browser = [](const std::string& url) -> Status {
        // The reply carries a code and the consent URL's own state, so the loopback page must
        // answer 200.
        EXPECT_EQ(redirect(url, "code=the-code&state={state}"), 200);
        return {};
    };
    FakeServer server;

  private:
    TempDir dir_;
    ScopedEnv env_;
    FakeKeyring* keyring_; // owned by store_
    pkg::tokenstore::Store store_;
    SharedBuf err_;
};

TEST_F(LoginTest, SignsInStoresTheTokenAndGreets) {
    serveToken();
    serveProfile({200, R"({"success":true,"data":{"email":"ann@acme.example","name":"Ann"}})"});
    auto before = pkg::tokenstore::Clock::now();
    // Trailing slashes on the host must be dropped in the consent URL, the saved config and the
    // greeting.
    auto r = login({"--host", server.url() + "//"});
    auto after = pkg::tokenstore::Clock::now();
    ASSERT_TRUE(r.status) << r.error();

    // The consent URL: sorted pairs, form-encoded, on the normalized host.
    ASSERT_EQ(r.opened.size(), 1u);
    const std::string& url = r.opened[0];
    std::string challenge = queryValue(url, "code_challenge");
    std::string state = queryValue(url, "state");
    std::string redirect_uri = queryValue(url, "redirect_uri");
    // S256 makes the challenge the unpadded base64url of a 32-byte digest, hence 43 characters;
    // the state's length is fixed at 22.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(state.size(), 22u);
    // The port is cut out of redirect_uri to build the expected URL, whose keys are in sorted
    // order.
    std::string port = redirect_uri.substr(std::string("http://127.0.0.1:").size());
    port.resize(port.size() - std::string("/callback").size());
    EXPECT_EQ(url, server.url() + "/cli-auth?cli_version=1.4.0-rc.1%2Bbuild.7&client_id=quon-cli" +
                       "&code_challenge=" + challenge +
                       "&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + port +
                       "%2Fcallback&scope=" + kBuiltinScopes + "&state=" + state);
    EXPECT_EQ(r.err,
              "Opening browser to: " + url + "\nIf your browser doesn't open, copy that URL.\n\n");

    // The exchange: the verifier behind the challenge, keys in order.
    auto exchanges = server.requests("POST", "/api/v1/auth/cli/token");
    ASSERT_EQ(exchanges.size(), 1u);
    const RecordedRequest& ex = exchanges[0];
    auto v_at = ex.body.find(R"("code_verifier":")");
    ASSERT_NE(v_at, std::string::npos) << ex.body;
    // 17 is the length of "code_verifier":" with its quotes, so the 43 characters after it are the
    // verifier, and hashing them must reproduce the challenge the browser saw.
    std::string verifier = ex.body.substr(v_at + 17, 43);
    EXPECT_EQ(pkg::oauth::Challenge(verifier), challenge);
    // Comparing the whole body also fixes the key order of the JSON.
    EXPECT_EQ(ex.body,
              R"({"cli_version":"1.4.0-rc.1+build.7","code":"the-code","code_verifier":")" +
                  verifier + R"(","grant_type":"authorization_code"})");
    EXPECT_EQ(ex.header("Content-Type"), "application/json");
    EXPECT_EQ(ex.header("Accept"), "application/json");
    EXPECT_EQ(ex.header("User-Agent"), "quon-cli/1.4.0-rc.1+build.7");
    // The exchange carries no credentials; only the profile call sends the new access token.
    EXPECT_FALSE(ex.has_header("Authorization"));

    auto profiles = server.requests("GET", "/api/v1/auth/profile");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].header("Authorization"), "Bearer secret-access-1");
    EXPECT_EQ(profiles[0].header("Accept"), "application/json");

    // Stored under the bare host; the scope is what was asked for.
    auto tok = stored(hostKey());
    ASSERT_TRUE(tok);
    EXPECT_EQ(tok->access_token, "secret-access-1");
    EXPECT_EQ(tok->refresh_token, "secret-refresh-1");
    EXPECT_EQ(tok->scope, "campaigns:read campaigns:write calls:read calls:trigger contacts:read "
                          "contacts:write flows:read flows:trigger webhooks:trigger stats:read");
    // expires_at is the time of the exchange plus expires_in (3600 s), so it must fall between the
    // clock readings taken around the run.
    EXPECT_GE(tok->expires_at, before + 3600s);
    EXPECT_LE(tok->expires_at, after + 3600s);

    auto cfg = pkg::config::Load();
    ASSERT_TRUE(cfg) << cfg.error().message();
    EXPECT_EQ(cfg->host, server.url());
    EXPECT_EQ(cfg->default_scopes, pkg::config::DefaultScopes());

    // The printed expiry is the stored one truncated to whole seconds.
    std::string expires =
        pkg::tokenstore::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(tok->expires_at));
    EXPECT_EQ(expires.find('.'), std::string::npos) << "whole seconds: " << expires;
    EXPECT_EQ(r.out, "✓ logged in to " + server.url() +
                         "\n  user: ann@acme.example\n"
                         "  scopes: campaigns:read, campaigns:write, calls:read, calls:trigger, "
                         "contacts:read, contacts:write, flows:read, flows:trigger, "
                         "webhooks:trigger, stats:read\n"
                         "  access token expires: " +
                         expires + "\n");
    // Neither stream may contain any part of either token.
    EXPECT_EQ(r.out.find("secret-"), std::string::npos);
    EXPECT_EQ(r.err.find("secret-"), std::string::npos);
}

TEST_F(LoginTest, ScopesFromFlagsInOrderEverywhere) {
    serveToken();
    // A 404 profile still lets the login succeed, just without a user line.
    serveProfile({404, "{}"});
    // Items are split on commas only, so "a b" stays one scope. In the URL its space becomes '+',
    // while the stored scope is space-joined and the summary comma-joined.
    auto r = login({"--host", server.url(), "--scope", "calls:read", "--scope", "a b,stats:read"});
    ASSERT_TRUE(r.status) << r.error();
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_NE(r.opened[0].find("&scope=calls%3Aread+a+b+stats%3Aread&"), std::string::npos)
        << r.opened[0];
    EXPECT_EQ(stored(hostKey())->scope, "calls:read a b stats:read");
    EXPECT_NE(r.out.find("\n  scopes: calls:read, a b, stats:read\n"), std::string::npos) << r.out;
}

TEST_F(LoginTest, ScopesFromConfigOrBuiltIn) {
    struct Case {
        std::string config;
        std::string scope_query;
    } cases[] = {
        {"default_scopes:\n  - calls:read\n  - stats:read\n", "calls%3Aread+stats%3Aread"},
        {"default_scopes: []\n", kBuiltinScopes},
    };
    for (const auto& c : cases) {
        // No --host is given, so the host comes from the written config, and an empty
        // default_scopes list falls back to the built-in scopes.
        writeConfig("host: " + server.url() + "\n" + c.config);
        // This browser never calls back, so the 10ms timeout ends each run; only the consent URL
        // is checked.
        browser = [](const std::string&) -> Status { return {}; };
        auto r = login({"--timeout", "10ms"});
        ASSERT_EQ(r.opened.size(), 1u) << c.config;
        EXPECT_TRUE(r.opened[0].starts_with(server.url() + "/cli-auth?")) << r.opened[0];
        EXPECT_EQ(queryValue(r.opened[0], "scope"),
                  httplib::detail::decode_url(c.scope_query, true));
        // Checks the exact encoded run between '&' separators as well as the decoded value.
        EXPECT_NE(r.opened[0].find("&scope=" + c.scope_query + "&"), std::string::npos);
    }
}

TEST_F(LoginTest, EmptyVersionLeavesItOutOfTheURLButNotTheExchange) {
    // With an empty version the cli_version pair is left out of the consent URL, while the
    // exchange body keeps it as "" and the User-Agent ends in a bare slash.
    version = "";
    serveToken();
    serveProfile({500, ""});
    auto r = login({"--host", server.url()});
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_TRUE(r.opened[0].starts_with(server.url() + "/cli-auth?client_id=quon-cli&"))
        << r.opened[0];
    auto ex = server.requests("POST", "/api/v1/auth/cli/token").at(0);
    EXPECT_TRUE(ex.body.starts_with(R"({"cli_version":"","code":"the-code",)")) << ex.body;
    EXPECT_EQ(ex.header("User-Agent"), "quon-cli/");
}

TEST_F(LoginTest, HostWithoutSchemeGetsHttpsAndLosesTrailingSlashes) {
    browser = [](const std::string& url) -> Status {
        // A denial is answered with 400 on the loopback page and becomes the run's error, with its
        // description after a dash.
        EXPECT_EQ(redirect(url, "error=access_denied&error_description=no&state={state}"), 400);
        return {};
    };
    // With no scheme, https is assumed.
    auto r = login({"--host", "api.staging.quon.example//"});
    EXPECT_EQ(r.error(), "waiting for callback: oauth: access_denied — no");
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_TRUE(r.opened[0].starts_with("https://api.staging.quon.example/cli-auth?cli_version="))
        << r.opened[0];
}

TEST_F(LoginTest, HostThatIsNotAnHttpURLIsRefusedBeforeAnythingStarts) {
    // Each host fails before the browser is called and before anything reaches standard error.
    // Refused are another scheme, an upper-case scheme, a query, surrounding whitespace, an empty
    // authority and a space in the name.
    for (std::string host : {"file:///etc/passwd", "ftp://files.example", "javascript:alert(1)",
                             "HTTPS://api.example", "https://api.example/?x=1", " api.example",
                             "api.example\n", "https://", "http://a b.example"}) {
        auto r = login({"--host", host});
        EXPECT_TRUE(r.opened.empty()) << host;
        EXPECT_EQ(r.err, "") << host;
        EXPECT_TRUE(r.error().starts_with("invalid host \"")) << host << ": " << r.error();
        EXPECT_TRUE(r.error().ends_with("\": not an http(s) URL")) << r.error();
    }
}

TEST_F(LoginTest, TokenEndpointFailures) {
    // Non-200 answers are quoted with token values replaced by [REDACTED]. An OAuth error code
    // becomes the message only when it is non-empty. A 200 without access_token, or with a number
    // in it, fails as well.
    struct Case {
        FakeResponse answer;
        std::string error;
    } cases[] = {
        {{201, kTokenBody},
         R"(token exchange: token endpoint returned 201: {"access_token":"[REDACTED]",)"
         R"("token_type":"Bearer","expires_in":3600,"refresh_token":"[REDACTED]","scope":"x"})"},
        {{400, R"({"error":"invalid_grant"})"}, "token exchange: invalid_grant: "},
        {{400, R"({"error":"invalid_grant","error_description":"code expired"})"},
         "token exchange: invalid_grant: code expired"},
        {{400, R"({"error":"","error_description":"x"})"},
         R"(token exchange: token endpoint returned 400: {"error":"","error_description":"x"})"},
        {{502, "<html>bad gateway</html>", "text/html"},
         "token exchange: token endpoint returned 502: <html>bad gateway</html>"},
        {{200, R"({"token_type":"Bearer","expires_in":3600})"},
         "token exchange: token response missing access_token"},
        {{200, R"({"access_token":5})"},
         "token exchange: decode token response: json: cannot decode number 5 into text field "
         "\"access_token\""},
    };
    for (const auto& c : cases) {
        // A fresh backend per case keeps routes and recorded requests apart; because hostKey
        // follows server, the key here is built from this backend's port.
        FakeServer backend;
        backend.on("POST", "/api/v1/auth/cli/token", c.answer);
        auto r = login({"--host", backend.url()});
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(stored("127.0.0.1:" + std::to_string(backend.port()))) << c.error;
        EXPECT_EQ(configFile(), "") << "nothing saved after a failed exchange";
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(LoginTest, GarbageTokenBodyDoesNotEchoIt) {
    // The body stops mid-string, so it cannot be parsed, and the error must not quote the partial
    // token.
    serveToken({200, R"({"access_token":"secret-half)"});
    auto r = login({"--host", server.url()});
    EXPECT_TRUE(r.error().starts_with("token exchange: decode token response: invalid JSON: "))
        << r.error();
    EXPECT_EQ(r.error().find("secret-half"), std::string::npos) << r.error();
    EXPECT_FALSE(stored(hostKey()));
}

TEST_F(LoginTest, TheCodeNeverFollowsARedirectElsewhere) {
    FakeServer collector; // no routes: nothing may arrive there
    // A 307 would repeat the POST, code included, at the new location; the client must refuse
    // because the origin differs.
    serveToken({307, "", "text/plain", {{"Location", collector.url() + "/collect"}}});
    auto r = login({"--host", server.url()});
    EXPECT_EQ(r.error(), "token exchange: Post \"" + server.url() +
                             "/api/v1/auth/cli/token\": refused to follow a redirect to another "
                             "origin (" +
                             collector.url() + ")");
    EXPECT_TRUE(collector.requests().empty());
    EXPECT_FALSE(stored(hostKey()));
}

TEST_F(LoginTest, RedirectFailuresEndTheWait) {
    // A missing state counts as a mismatch, and every failure here is answered with 400 on the
    // loopback page.
    struct Case {
        std::string reply;
        std::string error;
    } cases[] = {
        {"code=c1&state=forged", "waiting for callback: oauth: state mismatch"},
        {"code=c1", "waiting for callback: oauth: state mismatch"},
        {"error=access_denied&error_description=the+user+said+no&state={state}",
         "waiting for callback: oauth: access_denied — the user said no"},
        {"state={state}", "waiting for callback: oauth: missing code in callback"},
    };
    for (const auto& c : cases) {
        // The lambda captures c by reference and is replaced on each iteration before login runs,
        // so it is only used during its own case.
        browser = [&](const std::string& url) -> Status {
            EXPECT_EQ(redirect(url, c.reply), 400) << c.reply;
            return {};
        };
        auto r = login({"--host", server.url()});
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(stored(hostKey()));
    }
}

TEST_F(LoginTest, AccountNameFromTheProfile) {
    // An empty or non-string email is passed over for username, and then for login or name where
    // present. Success false, non-object data, malformed JSON or a non-200 status only drop the
    // user line; the login still succeeds.
    struct Case {
        FakeResponse profile;
        std::string user_line; // empty: no user line
    } cases[] = {
        {{200, R"({"success":true,"data":{"email":"","username":"bob","name":"Bob"}})"},
         "  user: bob\n"},
        {{200, R"({"success":true,"data":{"email":7,"username":null,"login":"lg"}})"},
         "  user: lg\n"},
        {{200, R"({"success":true,"data":{"name":"Nora"}})"}, "  user: Nora\n"},
        {{200, R"({"success":false,"data":{"email":"a@b.example"}})"}, ""},
        {{200, R"({"success":true})"}, ""},
        {{200, R"({"success":true,"data":[1]})"}, ""},
        {{200, R"({"success":true,"data":{"email":"a@b.example"})"}, ""},
        {{201, R"({"success":true,"data":{"email":"a@b.example"}})"}, ""},
        {{401, R"({"error":"unauthorized"})"}, ""},
    };
    for (const auto& c : cases) {
        FakeServer backend;
        backend.on("POST", "/api/v1/auth/cli/token", FakeResponse{200, kTokenBody});
        backend.on("GET", "/api/v1/auth/profile", c.profile);
        auto r = login({"--host", backend.url()});
        ASSERT_TRUE(r.status) << r.error();
        std::string first = "✓ logged in to " + backend.url() + "\n";
        ASSERT_TRUE(r.out.starts_with(first)) << r.out;
        EXPECT_TRUE(r.out.substr(first.size()).starts_with(c.user_line + "  scopes: "))
            << c.profile.body << "\n"
            << r.out;
    }
}

TEST_F(LoginTest, SlowProfileIsGivenUpWithoutFailingTheLogin) {
    // The 50ms limit is far below the handler's 500ms delay, so the profile is abandoned while the
    // token is still stored.
    profile_timeout = 50ms;
    serveToken();
    server.on("GET", "/api/v1/auth/profile", [](const RecordedRequest&) {
        std::this_thread::sleep_for(500ms);
        return FakeResponse{200, R"({"success":true,"data":{"email":"late@x.example"}})"};
    });
    auto r = login({"--host", server.url()});
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_EQ(r.out.find("user:"), std::string::npos) << r.out;
    EXPECT_TRUE(stored(hostKey()));
}

TEST_F(LoginTest, NoBrowserPrintsTheURLAndStillWaits) {
    serveToken();
    serveProfile({200, R"({"success":true,"data":{"email":"ann@acme.example"}})"});
    browser = [](const std::string&) -> Status {
        ADD_FAILURE() << "browser launched despite --no-browser";
        return {};
    };
    // The user copies the URL from the terminal.
    std::string pasted;
    // The thread polls standard error every 10ms for up to 1000 rounds, about 10 seconds. The
    // blank line ends the two-line prompt, and the URL is the text between the label and the first
    // newline.
    std::thread user([&] {
        const std::string label = "Opening browser to: ";
        for (int i = 0; i < 1000 && pasted.empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            std::string err = errSoFar();
            if (auto end = err.find("\n\n"); end != std::string::npos) {
                pasted = err.substr(label.size(), err.find('\n') - label.size());
                EXPECT_EQ(redirect(pasted, "code=the-code&state={state}"), 200);
            }
        }
    });
    // --no-browser keeps OpenBrowser from being called, and the 20s timeout outlasts the polling,
    // so the run waits for the pasted redirect.
    auto r = login({"--host", server.url(), "--no-browser", "--timeout", "20s"});
    user.join();
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_TRUE(r.opened.empty());
    EXPECT_TRUE(pasted.starts_with(server.url() + "/cli-auth?")) << pasted;
    EXPECT_EQ(r.err, "Opening browser to: " + pasted +
                         "\nIf your browser doesn't open, copy that URL.\n\n");
    EXPECT_TRUE(stored(hostKey()));
}

TEST_F(LoginTest, BrowserThatCannotStartOnlyWarns) {
    serveToken();
    serveProfile({500, ""});
    // The callback happens before the failure is returned, so the login completes and the launch
    // error only adds a warning after the prompt.
    browser = [](const std::string& url) -> Status {
        // The user opens the URL by hand after all.
        EXPECT_EQ(redirect(url, "code=the-code&state={state}"), 200);
        return fail("oauth: launch xdg-open: exec: \"xdg-open\": executable file not found");
    };
    auto r = login({"--host", server.url()});
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_TRUE(
        r.err.ends_with("copy that URL.\n\nwarning: couldn't auto-launch browser (oauth: "
                        "launch xdg-open: exec: \"xdg-open\": executable file not found)\n"))
        << r.err;
}

TEST_F(LoginTest, CancelledOrTimedOutWhileWaiting) {
    Context ctx = Context::background().with_cancel();
    // Cancelling from inside the browser step ends the wait with the canceled error id.
    browser = [ctx](const std::string&) -> Status {
        ctx.cancel(); // Ctrl-C while the browser is open
        return {};
    };
    auto r = login({"--host", server.url()}, ctx);
    EXPECT_EQ(r.error(), "waiting for callback: context canceled");
    EXPECT_TRUE(r.status.error().is(ErrorId::canceled));

    browser = [](const std::string&) -> Status { return {}; };
    // This browser never calls back, so the 50ms timeout ends the wait and nothing is stored.
    r = login({"--host", server.url(), "--timeout", "50ms"});
    EXPECT_EQ(r.error(), "waiting for callback: oauth: timed out waiting for browser callback");
    EXPECT_FALSE(stored(hostKey()));
}

} // namespace
} // namespace quon::cmd::auth

namespace quon::cmd::auth {
namespace {

using quon::testing::CmdEnv;

// The whole program: the auth group, the real browser launcher (an xdg-open
// on PATH that follows the consent page with curl) and a backend that
// approves at once.
TEST(LoginCommandTest, ThroughTheWholeProgram) {
    TempDir bin;
    // The launcher fetches the consent URL with curl, following redirects, so the backend's 302
    // takes it to the loopback callback.
    bin.file("xdg-open", "#!/bin/sh\nexec curl -sS -L -o /dev/null --max-time 10 \"$1\"\n",
             std::filesystem::perms::owner_all);
    // Putting the directory first on PATH makes this launcher win over any other.
    ScopedEnv path("PATH", bin.str() + ":" + std::getenv("PATH"));

    FakeServer backend;
    backend.on("GET", "/cli-auth", [](const RecordedRequest& req) {
        // The recorded query lacks its '?', which queryValue needs in order to find the pairs.
        std::string url = "?" + req.query;
        return FakeResponse{302,
                            "",
                            "text/plain",
                            {{"Location", queryValue(url, "redirect_uri") +
                                              "?code=c9&state=" + queryValue(url, "state")}}};
    });
    backend.on("POST", "/api/v1/auth/cli/token", FakeResponse{200, kTokenBody});
    backend.on("GET", "/api/v1/auth/profile",
               FakeResponse{200, R"({"success":true,"data":{"email":"ann@acme.example"}})"});

    CmdEnv env;
    // Includes a trailing slash on the host and a single scope.
    auto r = env.run({"auth", "login", "--host", backend.url() + "/", "--scope", "calls:read",
                      "--timeout", "20s"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("✓ logged in to " + backend.url() +
                                  "\n  user: ann@acme.example\n  scopes: calls:read\n"))
        << r.out;
    auto tok = env.stored_token(backend.url());
    ASSERT_TRUE(tok);
    EXPECT_EQ(tok->access_token, "secret-access-1");
    EXPECT_EQ(tok->scope, "calls:read");
    // The code carried by the backend's redirect must reach the exchange.
    EXPECT_NE(backend.requests("POST", "/api/v1/auth/cli/token")[0].body.find(R"("code":"c9")"),
              std::string::npos);
}

TEST(LoginCommandTest, ArgumentsAndHelp) {
    CmdEnv env;
    // An extra positional argument fails with exit code 1 before any login starts.
    auto r = env.run({"auth", "login", "extra"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: unknown command \"extra\" for \"quon auth login\"\n");

    r = env.run({"auth", "login", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    // Each help line is checked as a substring of the full help text.
    for (const char* line :
         {"Opens your browser to the consent page, runs a one-shot loopback server\n",
          "      --host string        override the configured API host (e.g. "
          "https://api.staging.quon.example)\n",
          "      --no-browser         skip auto-launching the browser; just print the URL\n",
          "      --scope strings      override scopes to request (default: config "
          "default_scopes)\n",
          "      --timeout duration   how long to wait for the browser callback (default "
          "5m0s)\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n---\n" << r.out;
    }

    // The auth group with no subcommand prints its help and exits 0.
    r = env.run({"auth"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("Manage quon-cli's local authentication state."));
    EXPECT_NE(r.out.find("  login       Authenticate quon-cli with your account via browser\n"),
              std::string::npos)
        << r.out;
}

} // namespace
} // namespace quon::cmd::auth
