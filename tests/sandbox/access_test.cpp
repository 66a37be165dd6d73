/*
 * Tests how the sandbox checks access: bad, forged, stale, expired and revoked bearer tokens must
 * get a 401 with an OAuth-style error body, while valid ones keep working. A TLS test checks that
 * the sandbox's own certificate is needed to connect over HTTPS.
 */
#include "sandbox/infra/crypto.hpp"
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

using SandboxAccessTest = SandboxTest;

// Because ASSERT_TRUE sits in a void helper, a failed request ends only this helper, not the
// calling test. The body is parsed with exceptions turned off.
void expect_unauthorized(const httplib::Result& r, const std::string& what) {
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, 401) << what;
    auto b = json::parse(r->body, nullptr, false);
    EXPECT_EQ(b["error"], "unauthorized") << what;
    EXPECT_TRUE(b["error_description"].is_string()) << what;
}

TEST_F(SandboxAccessTest, UnknownAndForgedTokensGet401) {
    auto good = mint()["access_token"].get<std::string>();
    // Change a whole byte of the signature: the last base64url character
    // also carries padding bits a decoder may ignore.
    auto forged = good;
    // The offset +5 picks a signature character a few places after the dot. The comment above
    // gives the reason for avoiding the last one. Swapping it between 'A' and 'B' always changes
    // it.
    char& c = forged[good.rfind('.') + 5];
    c = c == 'A' ? 'B' : 'A';
    // Keeps the original header and signature but replaces the payload, so the signature no longer
    // matches even though the claims look valid.
    auto payload_swapped = good.substr(0, good.find('.') + 1) +
                           base64url_encode(R"({"sid":"x","jti":"y","exp":9999999999})") +
                           good.substr(good.rfind('.'));
    for (const auto& token : {std::string("nonsense"), forged, payload_swapped}) {
        expect_unauthorized(get("/api/v1/auth/profile", token), token);
    }
    expect_unauthorized(client().Get("/api/v1/campaigns"), "no header");
    expect_unauthorized(client().Get("/api/v1/campaigns", {{"Authorization", "Basic " + good}}),
                        "basic scheme");
    // The unmodified token must still pass, which shows the 401s above come from the changes made
    // to it.
    EXPECT_EQ(get("/api/v1/auth/profile", good)->status, 200);
}

TEST_F(SandboxAccessTest, TokensFromAnotherRunAreRejected) {
    auto token = mint()["access_token"].get<std::string>();
    // Restarting the sandbox must invalidate every token it issued before the restart.
    start(Options{});
    expect_unauthorized(get("/api/v1/auth/profile", token), "previous run");
}

TEST_F(SandboxAccessTest, ExpiredTokensGet401AndRefreshStillWorks) {
    // A zero TTL gives a token whose expires_in is 0 and which is rejected at once.
    auto zero_ttl = mint({{"ttl", 0}});
    EXPECT_EQ(zero_ttl["expires_in"], 0);
    expect_unauthorized(get("/api/v1/auth/profile", zero_ttl["access_token"]), "ttl 0");

    auto pair = mint();
    ASSERT_EQ(get("/api/v1/auth/profile", pair["access_token"])->status, 200);
    // /__sandbox/expire forces expiry of live access tokens. The refresh token from the same pair
    // must still get a working new access token.
    post_json("/__sandbox/expire", json::object());
    expect_unauthorized(get("/api/v1/auth/profile", pair["access_token"]), "forced expiry");

    auto renewed = post_json("/api/v1/auth/cli/token", {{"grant_type", "refresh_token"},
                                                        {"refresh_token", pair["refresh_token"]}});
    EXPECT_EQ(get("/api/v1/auth/profile", renewed["access_token"])->status, 200);
}

TEST_F(SandboxAccessTest, RevokedSessionsLoseAccessAndRefresh) {
    auto victim = mint();
    auto other = mint()["access_token"].get<std::string>();
    auto sid = claims_of(victim["access_token"])["sid"];

    // Any authenticated session may revoke another by its sid. After that, the victim's access
    // token gets 401, its refresh gets 400, and the revoking session is unaffected.
    auto del =
        client().Delete("/api/v1/auth/cli/sessions/" + sid.get<std::string>(), bearer(other));
    ASSERT_EQ(del->status, 200) << del->body;
    expect_unauthorized(get("/api/v1/auth/profile", victim["access_token"]), "revoked");
    auto r = client().Post(
        "/api/v1/auth/cli/token",
        json{{"grant_type", "refresh_token"}, {"refresh_token", victim["refresh_token"]}}.dump(),
        "application/json");
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(get("/api/v1/auth/profile", other)->status, 200);
}

TEST_F(SandboxAccessTest, TlsServesWithItsOwnCertificate) {
    Options o;
    o.tls = true;
    start(o);
    ASSERT_TRUE(sandbox_->base_url().starts_with("https://127.0.0.1:"));
    auto pem = sandbox_->certificate_pem();
    ASSERT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----"));

    // The PEM is written to a file because set_ca_cert_path takes a path. The value named dir
    // holds that file's path.
    auto dir = ::testing::TempDir() + "sandbox-ca.pem";
    {
        std::FILE* f = std::fopen(dir.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(pem.data(), 1, pem.size(), f);
        std::fclose(f);
    }
    httplib::Client tls(sandbox_->base_url());
    tls.set_ca_cert_path(dir);
    tls.enable_server_certificate_verification(true);
    auto r = tls.Get("/api/v1/campaigns");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    // A 401 without a token shows the TLS handshake succeeded and the request reached the handler.
    EXPECT_EQ(r->status, 401);

    httplib::Client untrusted(sandbox_->base_url());
    untrusted.enable_server_certificate_verification(true);
    // Without the sandbox certificate, verification fails and the request returns no result at
    // all.
    EXPECT_FALSE(untrusted.Get("/api/v1/campaigns"));
}

} // namespace
} // namespace quon::sandbox::testing
