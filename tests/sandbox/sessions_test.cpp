/*
 * Checks the CLI session list and revocation endpoints. Each test mints a token through the
 * control path; the sandbox seeds three sessions, and each mint adds one whose id is the token's
 * "sid" claim. Revocation sets revoked_at on the listed session, and revoking the session behind
 * the caller's own token makes that token fail afterwards.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

using SandboxSessionsTest = SandboxTest;

// Linear search by id; returns a JSON null when no session matches, so callers check is_null
// before using members.
json find_session(const json& sessions, const json& id) {
    for (const auto& s : sessions) {
        if (s["id"] == id) return s;
    }
    return nullptr;
}

TEST_F(SandboxSessionsTest, ListShowsSeededAndNewSessionsWithEveryMember) {
    auto token = mint({{"scope", "calls:read"}})["access_token"].get<std::string>();
    auto r = get("/api/v1/auth/cli/sessions", token);
    ASSERT_EQ(r->status, 200);
    auto sessions = body(r)["sessions"];
    // Every member must be present on each session even when its value is null.
    ASSERT_EQ(sessions.size(), 4u); // three seeded, one minted

    for (const auto& s : sessions) {
        for (const char* key : {"id", "scopes", "cli_version", "user_agent", "ip_address",
                                "created_at", "last_used_at", "expires_at", "revoked_at"}) {
            EXPECT_TRUE(s.contains(key)) << key;
        }
    }
    // The token's own session is found through its "sid" claim, read without verifying the token.
    auto mine = find_session(sessions, claims_of(token)["sid"]);
    ASSERT_FALSE(mine.is_null());
    EXPECT_EQ(mine["scopes"], json({"calls:read"}));
    // The test client talks to the sandbox over the loopback address, so the request address
    // recorded for the session is 127.0.0.1.
    EXPECT_EQ(mine["ip_address"], "127.0.0.1");
    // Using the token for this request sets last_used_at on its session.
    EXPECT_TRUE(mine["last_used_at"].is_string());
    EXPECT_TRUE(mine["revoked_at"].is_null());

    // Seeded times are relative to the run and come out as RFC 3339.
    auto revoked = find_session(sessions, "a81d4e02-55b3-4f1c-8e9a-6b7c0d2f4e19");
    EXPECT_TRUE(revoked["revoked_at"].is_string());
    // Twenty characters fits a whole-second UTC time ending in Z, such as 1970-01-02T00:01:01Z,
    // with no fractional part.
    EXPECT_EQ(revoked["revoked_at"].get<std::string>().size(), 20u);
    EXPECT_TRUE(
        find_session(sessions, "c47e9b13-0a2f-4d6e-b815-93f0a7c2d6e8")["last_used_at"].is_null());
}

TEST_F(SandboxSessionsTest, RevokeMarksTheSessionAndUnknownIdsGet404) {
    auto token = mint()["access_token"].get<std::string>();
    const std::string seeded = "3f9c2a51-7d4e-4b8a-9c61-2e5f8a0b1c7d";
    auto r = client().Delete("/api/v1/auth/cli/sessions/" + seeded, bearer(token));
    ASSERT_EQ(r->status, 200);
    auto listed = find_session(body(get("/api/v1/auth/cli/sessions", token))["sessions"], seeded);
    // A revoked session stays in the list with revoked_at set.
    EXPECT_TRUE(listed["revoked_at"].is_string());

    auto missing = client().Delete("/api/v1/auth/cli/sessions/no-such-id", bearer(token));
    EXPECT_EQ(missing->status, 404);
    // Unknown ids give 404 with a JSON error code, not an empty success.
    EXPECT_EQ(body(missing)["error"], "not_found");
}

TEST_F(SandboxSessionsTest, RevokingTheCallersOwnSessionEndsItsAccess) {
    auto token = mint()["access_token"].get<std::string>();
    auto sid = claims_of(token)["sid"].get<std::string>();
    ASSERT_EQ(client().Delete("/api/v1/auth/cli/sessions/" + sid, bearer(token))->status, 200);
    // The revoked session's token is refused with 401 on the very next request.
    EXPECT_EQ(get("/api/v1/auth/cli/sessions", token)->status, 401);
}

} // namespace
} // namespace quon::sandbox::testing
