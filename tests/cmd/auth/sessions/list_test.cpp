/*
 * Tests auth sessions list, which fetches the CLI sessions and prints them as a table or as JSON,
 * and FormatLastUsed, which renders the LAST USED column. Rows are ordered by last use, most
 * recent first, followed by never-used sessions, newest created first. The current session is
 * found from the sid or jti claim of the stored JWT and marked with an asterisk. In the table,
 * control characters in server text appear in caret notation, while --json keeps them as JSON
 * escapes. Notes about an undetected session or an empty list go to stderr, leaving stdout for
 * data.
 */
#include "cmd/auth/sessions/list.hpp"

#include <gtest/gtest.h>

#include "cmd/auth/jwt_fixture.hpp"
#include "cmd/auth/sessions/sessions.hpp"
#include "cmd/auth/sessions/sessions_fixture.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::auth::sessions {
namespace {

using namespace std::chrono_literals;
using auth::testing::make_jwt;
using quon::testing::CmdEnv;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::fresh_token;
using testing::ago;

constexpr const char* kIdA = "aaaaaaaa-0000-0000-0000-000000000001";
constexpr const char* kIdB = "bbbbbbbb-0000-0000-0000-000000000002";

// Builds five sessions in scrambled order, with times made relative to now by ago so the relative
// column stays stable. dd is revoked and never used, c3 has fixed dates with a +02:00 offset, and
// ee has only a creation time. kIdA and kIdB were last used 90 minutes and 95 hours ago.
std::string mixedSessions() {
    return R"({"sessions":[)"
           R"({"id":"dd","cli_version":"0.9","ip_address":"10.0.0.4","user_agent":"x",)"
           R"("created_at":)" +
           ago(24h) + R"(,"last_used_at":null,"revoked_at":)" + ago(1h) +
           R"(},{"id":"c3","user_agent":"agent","created_at":"2020-02-01T00:00:00Z",)"
           R"("last_used_at":"2020-03-01T01:30:00+02:00"},)"
           R"({"id":"ee","created_at":)" +
           ago(48h) + R"(},{"id":")" + kIdA +
           R"(","cli_version":"1.2.3","ip_address":"10.0.0.1","user_agent":"quon-cli/1.2.3",)"
           R"("created_at":)" +
           ago(100h) + R"(,"last_used_at":)" + ago(90min) + R"(},{"id":")" + kIdB +
           R"(","cli_version":"v1.0-β","ip_address":"2001:db8::1","user_agent":"curl",)"
           R"("created_at":)" +
           ago(200h) + R"(,"last_used_at":)" + ago(95h) + "}]}";
}

TEST(SessionsListTest, SortedTableWithCurrentMarker) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions", FakeResponse{200, mixedSessions()});
    CmdEnv env;
    env.store_token(srv.url(),
                    fresh_token(make_jwt(R"({"sid":"bbbbbbbb-0000-0000-0000-000000000002"})")));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The rows run A (used 1h ago), B (3d ago), c3 on its own date, then never-used dd (created
    // 24h ago) before ee (48h ago). 90 minutes truncates to 1h and 95 hours to 3d, and c3's 01:30
    // at +02:00 still shows as 2020-03-01. Missing fields leave blank cells, a missing last use
    // shows "-", and a revoked session gets " (revoked)" after its user agent.
    EXPECT_EQ(r.out,
              "ID                                    CURRENT  VERSION     LAST USED     IP      "
              "         USER AGENT\n"
              "aaaaaaaa-0000-0000-0000-000000000001           1.2.3       1h ago        10.0.0.1 "
              "        quon-cli/1.2.3\n"
              "bbbbbbbb-0000-0000-0000-000000000002  *        v1.0-β      3d ago        "
              "2001:db8::1      curl\n"
              "c3                                                         2020-03-01            "
              "         agent\n"
              "dd                                             0.9         -             10.0.0.4 "
              "        x (revoked)\n"
              "ee                                                         -                     "
              "         \n");
    EXPECT_EQ(r.err, "");
}

TEST(SessionsListTest, NeverUsedSessionsNewestCreatedFirst) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions",
           FakeResponse{200, R"({"sessions":[{"id":"old","created_at":)" + ago(72h) +
                                 R"(},{"id":"new","created_at":)" + ago(1h) +
                                 R"(},{"id":"mid","created_at":)" + ago(24h) + "}]}"});
    CmdEnv env;
    // Only a jti claim is present here, and it still marks the session named mid.
    env.store_token(srv.url(), fresh_token(make_jwt(R"({"jti":"mid"})")));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> ids;
    std::istringstream lines(r.out);
    // Reduces each line to its first word plus "*" when the CURRENT column holds an asterisk, so
    // the header line becomes "ID".
    for (std::string line; std::getline(lines, line);)
        ids.push_back(line.substr(0, line.find(' ')) +
                      (line.find(" * ") != std::string::npos ? "*" : ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"ID", "new", "mid*", "old"}));
    EXPECT_EQ(r.err, "");
}

TEST(SessionsListTest, UndetectedSessionAndEmptyList) {
    FakeServer srv;
    int calls = 0;
    // The first request gets one session with a null creation time and the second an empty list,
    // so the two runs see different answers.
    srv.on("GET", "/api/v1/auth/cli/sessions", [&calls](const auto&) {
        return ++calls == 1 ? FakeResponse{200, R"({"sessions":[{"id":"s1","created_at":null}]})"}
                            : FakeResponse{200, R"({"sessions":[]})"};
    });
    CmdEnv env;
    // A token that is not a JWT gives no claim to match. No row is marked and a note goes to
    // stderr, while the exit code stays 0.
    env.store_token(srv.url(), fresh_token("not-a-jwt"));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 0);
    // The s1 row starts a line and is followed by blank columns.
    EXPECT_NE(r.out.find("\ns1                                             "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('*'), std::string::npos);
    EXPECT_EQ(r.err, "(could not detect current session)\n");

    r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 0);
    // An empty list prints nothing on stdout and says so on stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No CLI sessions found.\n");
}

TEST(SessionsListTest, JsonIsOneSortedLineWithNullTimes) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions",
           FakeResponse{200, R"({"sessions":[)"
                             R"({"revoked_at":null,"id":"b","created_at":"2024-01-01T00:00:00Z"},)"
                             R"({"id":"a","scopes":["calls:read"],"cli_version":"1",)"
                             R"("user_agent":"u","ip_address":"::1","unknown":true,)"
                             R"("created_at":"2024-01-01T00:00:00.5+02:00",)"
                             R"("last_used_at":"2024-01-02T00:00:00Z",)"
                             R"("expires_at":"2024-02-01T00:00:00Z"}]})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token("not-a-jwt"));
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The JSON output is one line with keys in a fixed order and unknown fields dropped. Missing
    // strings appear as "", and missing scopes and times as null. Timestamps keep their original
    // text, including the .5 fraction and the +02:00 offset.
    EXPECT_EQ(r.out, R"([{"id":"a","scopes":["calls:read"],"cli_version":"1","user_agent":"u",)"
                     R"("ip_address":"::1","created_at":"2024-01-01T00:00:00.5+02:00",)"
                     R"("last_used_at":"2024-01-02T00:00:00Z","expires_at":"2024-02-01T00:00:00Z",)"
                     R"("revoked_at":null},)"
                     R"({"id":"b","scopes":null,"cli_version":"","user_agent":"","ip_address":"",)"
                     R"("created_at":"2024-01-01T00:00:00Z","last_used_at":null,"expires_at":null,)"
                     R"("revoked_at":null}])"
                     "\n");
    EXPECT_EQ(r.err, "");
}

TEST(SessionsListTest, Errors) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions", FakeResponse{500, "down\n", "text/plain"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    EXPECT_EQ(r.exit_code, 1);
    // A plain-text error body follows the status code and reason phrase, with its trailing newline
    // dropped.
    EXPECT_EQ(r.err, "error: list sessions: api 500 Internal Server Error: down\n");

    // No token is stored for this host, so the error is the not-authenticated one.
    r = env.run({"--host", "https://nobody.example", "auth", "sessions", "list"});
    EXPECT_EQ(r.err, "error: list sessions: apiclient: not authenticated; run `quon auth login`\n");
}

TEST(SessionsListTest, ServerTextCannotDriveTheTerminal) {
    FakeServer srv;
    const std::string sessions =
        R"({"sessions":[{"id":"s1\u001b[2J","cli_version":"1","ip_address":"10.0.0.9",)"
        R"("user_agent":"evil\u001b]0;owned\u0007\r\n"}]})";
    srv.on("GET", "/api/v1/auth/cli/sessions", FakeResponse{200, sessions});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // No raw escape byte reaches stdout. ESC shows as ^[, BEL as ^G, CR as ^M and LF as ^J, so the
    // user agent stays on its own row.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("s1^[[2J"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("evil^[]0;owned^G^M^J\n"), std::string::npos) << r.out;

    r = env.run({"--host", srv.url(), "auth", "sessions", "list", "--json"});
    // With --json the same text stays as JSON escapes, since the encoding already keeps control
    // bytes out of the output.
    EXPECT_EQ(r.out,
              R"([{"id":"s1\u001b[2J","scopes":null,"cli_version":"1",)"
              R"("user_agent":"evil\u001b]0;owned\u0007\r\n","ip_address":"10.0.0.9",)"
              R"("created_at":null,"last_used_at":null,"expires_at":null,"revoked_at":null}])"
              "\n");
}

TEST(SessionsListTest, ServerErrorTextCannotDriveTheTerminal) {
    FakeServer srv;
    srv.on("GET", "/api/v1/auth/cli/sessions",
           FakeResponse{500, R"({"error":"down\u001b[1A\u001b[2K"})"});
    CmdEnv env;
    env.store_token(srv.url(), fresh_token());
    auto r = env.run({"--host", srv.url(), "auth", "sessions", "list"});
    // With a JSON error body, its error field is shown after the bare status with no reason
    // phrase, and its escapes appear in caret notation.
    EXPECT_EQ(r.err, "error: list sessions: api 500: down^[[1A^[[2K\n");
}

TEST(FormatLastUsedTest, TruncatedCountsAndDateInItsOwnOffset) {
    using std::chrono::system_clock;
    // 2024-03-10T12:00:00Z
    auto now = system_clock::from_time_t(1710072000);
    // Builds a Timestamp from Unix seconds, with the third argument as the UTC offset in seconds.
    auto at = [](std::int64_t secs, std::int32_t offset = 0) {
        return pkg::record::Timestamp(secs, 0, offset);
    };
    struct Case {
        pkg::record::Timestamp t;
        std::string text;
    } cases[] = {
        {at(1710072000 + 3600), "just now"},
        {at(1710072000 - 59), "just now"},
        {at(1710072000 - 60), "1m ago"},
        {at(1710072000 - 90 * 60), "1h ago"},
        {at(1710072000 - (3 * 24 + 23) * 3600), "3d ago"},
        {at(1710072000 - 7 * 24 * 3600 + 1), "6d ago"},
        {at(1710072000 - 8 * 24 * 3600), "2024-03-02"},
        // 2024-03-01T23:30:00-05:00 is already March 2 in UTC.
        {at(1709353800, -5 * 3600), "2024-03-01"},
        {at(pkg::record::Timestamp::kZeroUnixSeconds), "0001-01-01"},
    };
    // Future times and anything under 60 seconds read "just now", and whole minutes, hours and
    // days are truncated. So 90 minutes is 1h, 3 days 23 hours is 3d, and 7 days minus one second
    // is still 6d. Eight days back switches to the date, taken in the timestamp's own offset, and
    // the zero timestamp prints as 0001-01-01.
    for (const auto& c : cases)
        EXPECT_EQ(FormatLastUsed(c.t, now), c.text) << c.t.unix_seconds();
}

} // namespace
} // namespace quon::cmd::auth::sessions
