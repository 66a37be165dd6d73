/*
 * Drives the sandbox's CLI login flow with PKCE: the consent page, code exchange, refresh rotation
 * and the checks on redirect target, client and challenge. SandboxAuthTest holds one random
 * verifier per test. approved_code gets a code through headless consent, and exchange and refresh
 * post JSON to the token endpoint. Most tests call approved_code first and then exchange its code
 * with the same verifier.
 */
#include <regex>

#include "sandbox/infra/crypto.hpp"
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

// Must equal the decoded redirect_uri that consent_path sends, since redirects are checked against
// this prefix.
constexpr const char* redirect = "http://127.0.0.1:4242/callback";

// S256 challenge: the base64url form of the verifier's SHA-256 digest, which the server recomputes
// from the verifier at exchange time.
std::string challenge_of(const std::string& verifier) {
    return base64url_encode(sha256(verifier));
}

// The redirect URI is percent-encoded and the "+" in scope stands for a space, so scopes arrive as
// "campaigns:read calls:read". extra is appended as is and must start with "&".
std::string consent_path(const std::string& challenge, const std::string& extra = "") {
    return "/cli-auth?cli_version=1.2.3&client_id=quon-cli&code_challenge=" + challenge +
           "&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A4242%2Fcallback"
           "&scope=campaigns%3Aread+calls%3Aread&state=st4te" +
           extra;
}

// The query value `key` of a redirect location.
std::string param(const std::string& location, const std::string& key) {
    // Returns an empty string when the key is missing, and the value comes back still
    // percent-encoded. For "…/callback?code=abc&state=st4te" and key "state" it returns "st4te".
    std::smatch m;
    // key is inserted into the pattern unescaped, so it must not contain regex metacharacters.
    std::regex re("[?&]" + key + "=([^&]*)");
    return std::regex_search(location, m, re) ? m[1].str() : std::string{};
}

class SandboxAuthTest : public SandboxTest {
  protected:
    // Google Test builds a new fixture object for each test, so every test gets its own verifier.
    const std::string verifier = random_token(32);

    // Runs the consent step headlessly and returns the issued code.
    std::string approved_code() {
        // auto_approve=1 skips the page and answers with a 302 straight to the loopback redirect.
        // The EXPECTs let a broken answer fail without stopping, and the code may then come back
        // empty.
        auto r = client().Get(consent_path(challenge_of(verifier), "&auto_approve=1"));
        EXPECT_EQ(r->status, 302);
        auto location = r->get_header_value("Location");
        EXPECT_TRUE(location.starts_with(std::string(redirect) + "?code=")) << location;
        EXPECT_EQ(param(location, "state"), "st4te");
        return param(location, "code");
    }

    // The User-Agent and cli_version sent here are what the session list later reports for the new
    // session.
    httplib::Result exchange(const std::string& code, const std::string& v) {
        json req = {{"cli_version", "1.2.3"},
                    {"code", code},
                    {"code_verifier", v},
                    {"grant_type", "authorization_code"}};
        // The header value quon-cli/1.2.3 is what the session entry's user_agent is checked
        // against in the first test.
        httplib::Headers ua = {{"User-Agent", "quon-cli/1.2.3"}};
        return client().Post("/api/v1/auth/cli/token", ua, req.dump(), "application/json");
    }

    httplib::Result refresh(const std::string& token) {
        json req = {{"grant_type", "refresh_token"}, {"refresh_token", token}};
        return client().Post("/api/v1/auth/cli/token", req.dump(), "application/json");
    }
};

TEST_F(SandboxAuthTest, CodeExchangeWithMatchingVerifierIssuesTokensForANewSession) {
    auto r = exchange(approved_code(), verifier);
    ASSERT_EQ(r->status, 200) << r->body;
    auto tokens = body(r);
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["expires_in"], 3600);
    EXPECT_EQ(tokens["scope"], "campaigns:read calls:read");
    EXPECT_FALSE(tokens["refresh_token"].get<std::string>().empty());

    auto claims = claims_of(tokens["access_token"]);
    EXPECT_EQ(claims["email"], "demo@acme-calls.example");
    EXPECT_EQ(claims["user_id"], 1042);
    // The token lifetime claim must match expires_in: exp − iat = 3600.
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 3600);

    auto profile = get("/api/v1/auth/profile", tokens["access_token"]);
    ASSERT_EQ(profile->status, 200);
    EXPECT_EQ(body(profile)["data"]["username"], "demo");

    auto sessions = body(get("/api/v1/auth/cli/sessions", tokens["access_token"]))["sessions"];
    // The session list may contain other sessions, so this test finds its own by the token's sid
    // claim.
    auto mine =
        std::ranges::find_if(sessions, [&](const json& s) { return s["id"] == claims["sid"]; });
    ASSERT_NE(mine, sessions.end());
    EXPECT_EQ((*mine)["cli_version"], "1.2.3");
    EXPECT_EQ((*mine)["user_agent"], "quon-cli/1.2.3");
    EXPECT_EQ((*mine)["scopes"], json({"campaigns:read", "calls:read"}));
}

// A failed verifier check still uses up the code, so a later try with the right verifier also gets
// 400.
TEST_F(SandboxAuthTest, WrongVerifierIsRejectedAndSpendsTheCode) {
    auto code = approved_code();
    auto r = exchange(code, random_token(32));
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(body(r)["error"], "invalid_grant");
    EXPECT_EQ(exchange(code, verifier)->status, 400);
}

TEST_F(SandboxAuthTest, CodeCanBeExchangedOnlyOnce) {
    auto code = approved_code();
    ASSERT_EQ(exchange(code, verifier)->status, 200);
    auto again = exchange(code, verifier);
    EXPECT_EQ(again->status, 400);
    EXPECT_EQ(body(again)["error"], "invalid_grant");
}

// Each bad request gets a 400 with the matching OAuth error code and a string error_description. A
// missing verifier or refresh token is invalid_request, and an unknown code is invalid_grant.
TEST_F(SandboxAuthTest, MalformedTokenRequestsGetTheBackendsErrors) {
    struct Case {
        std::string body;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"not json", "invalid_request"},
             {R"({"grant_type":"password"})", "unsupported_grant_type"},
             {R"({"grant_type":"authorization_code","code":"x"})", "invalid_request"},
             {R"({"grant_type":"authorization_code","code":"nope","code_verifier":"v"})",
              "invalid_grant"},
             {R"({"grant_type":"refresh_token"})", "invalid_request"},
         }) {
        auto r = client().Post("/api/v1/auth/cli/token", c.body, "application/json");
        EXPECT_EQ(r->status, 400) << c.body;
        EXPECT_EQ(body(r)["error"], c.error) << c.body;
        EXPECT_TRUE(body(r)["error_description"].is_string()) << c.body;
    }
}

// Refreshing issues a new token pair for the same session (same sid). The old refresh token then
// becomes invalid, and the new one works.
TEST_F(SandboxAuthTest, RefreshRotatesTheRefreshToken) {
    auto first = body(exchange(approved_code(), verifier));
    auto r = refresh(first["refresh_token"]);
    ASSERT_EQ(r->status, 200) << r->body;
    auto second = body(r);
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_NE(second["access_token"], first["access_token"]);
    EXPECT_EQ(claims_of(second["access_token"])["sid"], claims_of(first["access_token"])["sid"]);
    EXPECT_EQ(get("/api/v1/auth/profile", second["access_token"])->status, 200);

    auto reused = refresh(first["refresh_token"]);
    EXPECT_EQ(reused->status, 400);
    EXPECT_EQ(body(reused)["error"], "invalid_grant");
    EXPECT_EQ(refresh(second["refresh_token"])->status, 200);
}

TEST_F(SandboxAuthTest, ConsentPageApproveAndDenyRedirectToTheLoopback) {
    auto page = client().Get(consent_path(challenge_of(verifier)));
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("demo@acme-calls.example"), std::string::npos);
    EXPECT_NE(page->body.find("campaigns:read"), std::string::npos);
    std::smatch m;
    // The page carries a one-time consent value in a field named consent. Approve and deny post it
    // back form-encoded.
    ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"(name="consent" value="([^"]+)\")")));
    auto consent = m[1].str();

    auto approved = client().Post("/cli-auth/approve", "consent=" + consent,
                                  "application/x-www-form-urlencoded");
    ASSERT_EQ(approved->status, 302);
    auto code = param(approved->get_header_value("Location"), "code");
    EXPECT_EQ(exchange(code, verifier)->status, 200);

    // A consent is answered once.
    auto replay = client().Post("/cli-auth/approve", "consent=" + consent,
                                "application/x-www-form-urlencoded");
    // Posting the same consent again must fail, so one consent can produce only one code.
    EXPECT_EQ(replay->status, 400);

    page = client().Get(consent_path(challenge_of(verifier)));
    ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"(name="consent" value="([^"]+)\")")));
    auto denied = client().Post("/cli-auth/deny", "consent=" + m[1].str(),
                                "application/x-www-form-urlencoded");
    ASSERT_EQ(denied->status, 302);
    auto location = denied->get_header_value("Location");
    // A denial still redirects to the loopback, with error=access_denied, a description and the
    // original state, and with no code.
    EXPECT_TRUE(location.starts_with(std::string(redirect) + "?error=access_denied&"));
    EXPECT_FALSE(param(location, "error_description").empty());
    EXPECT_EQ(param(location, "state"), "st4te");
    EXPECT_EQ(param(location, "code"), "");
}

TEST_F(SandboxAuthTest, ConsentRefusesAnythingButTheLoopbackReceiver) {
    auto challenge = challenge_of(verifier);
    auto base = "/cli-auth?client_id=quon-cli&code_challenge=" + challenge +
                "&code_challenge_method=S256&scope=calls%3Aread&state=s&auto_approve=1";
    for (const std::string uri : {
             "https%3A%2F%2F127.0.0.1%3A4242%2Fcallback",
             "http%3A%2F%2Fevil.example%2Fcallback",
             "http%3A%2F%2F127.0.0.1.evil.example%3A4242%2Fcallback",
             "http%3A%2F%2Flocalhost%3A4242%2Fcallback",
             "http%3A%2F%2F127.0.0.1%3A4242%2Fcallback%2Fx",
             "http%3A%2F%2F127.0.0.1%3A4242%2Fcallback%3Fnext%3Dhttp%3A%2F%2Fevil",
             "http%3A%2F%2F127.0.0.1%3A99999%2Fcallback",
             "http%3A%2F%2Fuser%40127.0.0.1%3A4242%2Fcallback",
         }) {
        auto r = client().Get(base + "&redirect_uri=" + uri);
        EXPECT_EQ(r->status, 400) << uri;
        EXPECT_FALSE(r->has_header("Location")) << uri;
    }
    auto ok = client().Get(base + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4242%2Fcallback");
    EXPECT_EQ(ok->status, 302);
}

// Each request fails on one point only: a foreign client_id, the plain method, or a challenge too
// short to be an S256 digest.
TEST_F(SandboxAuthTest, ConsentChecksClientAndChallengeMethod) {
    auto challenge = challenge_of(verifier);
    auto uri = "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4242%2Fcallback&scope=x&auto_approve=1";
    EXPECT_EQ(client()
                  .Get("/cli-auth?client_id=other&code_challenge=" + challenge +
                       "&code_challenge_method=S256" + uri)
                  ->status,
              400);
    EXPECT_EQ(client()
                  .Get("/cli-auth?client_id=quon-cli&code_challenge=" + challenge +
                       "&code_challenge_method=plain" + uri)
                  ->status,
              400);
    // The two adjacent literals join into one const char*, so uri must be wrapped in std::string
    // for + to concatenate.
    EXPECT_EQ(client()
                  .Get("/cli-auth?client_id=quon-cli&code_challenge=short"
                       "&code_challenge_method=S256" +
                       std::string(uri))
                  ->status,
              400);
}

TEST_F(SandboxAuthTest, StateOverrideAppliesToTheNextRedirectOnly) {
    // The override replaces the state in the next redirect only. approved_code then checks that
    // the request's own state comes back again.
    post_json("/__sandbox/consent", {{"state_override", "wrong"}});
    auto r = client().Get(consent_path(challenge_of(verifier), "&auto_approve=1"));
    EXPECT_EQ(param(r->get_header_value("Location"), "state"), "wrong");
    approved_code(); // expects the request's own state again
}

class SandboxAutoApproveTest : public SandboxTest {
  protected:
    // Replaces the base SetUp and starts the sandbox with auto_approve on, so a consent request
    // redirects even without the query flag.
    void SetUp() override {
        Options o;
        o.auto_approve = true;
        start(o);
    }
};

TEST_F(SandboxAutoApproveTest, FlagRedirectsWithoutShowingThePage) {
    // Any fresh verifier works here, since the challenge is only checked for form and this test
    // never exchanges the code.
    auto r = client().Get(consent_path(challenge_of(random_token(32))));
    EXPECT_EQ(r->status, 302);
    EXPECT_FALSE(param(r->get_header_value("Location"), "code").empty());
}

} // namespace
} // namespace quon::sandbox::testing
