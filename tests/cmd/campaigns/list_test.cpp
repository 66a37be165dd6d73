/*
 * Exercises the campaigns list subcommand against a fake HTTP server. Each test registers a canned
 * GET /api/v1/campaigns response and runs the command through the fixture's run helper. It then
 * checks the recorded query string, stdout, stderr and exit code. Together the cases cover how
 * paging flags become limit and offset, the table on plain and narrow coloured terminals, the
 * JSON, quiet and jq output modes, the empty result, and request and decode failures.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;

using CampaignsListTest = CampaignsFixture;

// Empty page reused by tests that only care about the request sent or the empty-list notice.
constexpr const char* kEmpty =
    R"({"success":true,"data":{"campaigns":[],"total":0},"limit":50,"offset":0})";

// Query keys come out in alphabetical order and values are form-encoded, so a space becomes + and
// & and = become %26 and %3D. The status value is not trimmed, which is why " all" is sent as
// +all. A zero or negative --limit falls back to 50. Offset is (page-1)*limit with page 0 giving
// 0, so --page 3 gives 100, and --page 2 with --limit 20 gives 20.
TEST_F(CampaignsListTest, QueryHasSortedKeysAndDefaultsForLimitAndPage) {
    server.on("GET", "/api/v1/campaigns", ok(kEmpty));
    struct Case {
        std::vector<std::string> args;
        std::string query;
    } cases[] = {
        {{}, "limit=50&offset=0"},
        {{"--limit", "0", "--page", "3"}, "limit=50&offset=100"},
        {{"--page", "0"}, "limit=50&offset=0"},
        {{"-L", "-5", "--page", "1"}, "limit=50&offset=0"},
        {{"--limit", "20", "--page", "2", "--status", "paused", "--search", "a b"},
         "limit=20&offset=20&search=a+b&status=paused"},
        {{"--type", "all", "--status", " all", "--search", "x&y=z"},
         "limit=50&offset=0&search=x%26y%3Dz&status=+all&type=all"},
    };
    for (const auto& c : cases) {
        // Each case is prefixed with the subcommand name; the last recorded request is the one
        // this run made.
        auto args = c.args;
        args.insert(args.begin(), "list");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, c.query);
    }
}

// Control characters in names are shown in caret notation, so the escape byte reads ^[. Calls get
// thousands separators and are right-aligned, a two-hour-old created_at reads 2 hours ago, and a
// null one reads —.
TEST_F(CampaignsListTest, TableOfCampaigns) {
    server.on("GET", "/api/v1/campaigns",
              ok(R"({"success":true,"data":{"campaigns":[
                {"id":12,"name":"Diwali \u001b[2J Offers","type":"promotion","status":"active",
                 "total_calls":18450,"created_at":")" +
                 RFC3339Ago(std::chrono::hours(2)) + R"("},
                {"id":3,"name":"Survey","type":"transactional","status":"paused",
                 "total_calls":7,"created_at":null}],"total":2}})"));
    // Every column is padded to its widest cell, header included, with two spaces between columns.
    auto r = run({"list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID  NAME                 STATUS  TYPE            CALLS  CREATED    \n"
                     "12  Diwali ^[[2J Offers  active  promotion      18,450  2 hours ago\n"
                     "3   Survey               paused  transactional       7  —          \n");
    EXPECT_EQ(r.err, "");
}

// At width 50 the header row fills exactly 50 columns (4+18+8+6+7+7). That leaves the name 16
// columns: 15 characters and an ellipsis.
TEST_F(CampaignsListTest, TerminalNarrowsTheTableAndColoursStatus) {
    server.on("GET", "/api/v1/campaigns",
              ok(R"({"data":{"campaigns":[{"id":1,"name":"A very long campaign name indeed",
                 "type":"t","status":"active","total_calls":1000}]}})"));
    // With stdout marked as a terminal, the status is wrapped in green colour codes, while the
    // absent created_at still shows as —.
    env.set_stdout_tty(true, 50);
    auto r = run({"list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID  NAME              STATUS  TYPE  CALLS  CREATED\n"
                     "1   A very long cam…  \x1b[32mactive\x1b[0m  t     1,000  —      \n");
}

// The JSON record is the decoded response re-encoded with a two-space indent. Unknown keys are
// dropped, absent counters appear as 0, and keys follow the record's own order rather than the
// server's. < and > are escaped, the id above 2^53 survives digit for digit, and the fractional
// second .500 is written as .5.
TEST_F(CampaignsListTest, OutputModes) {
    const std::string one =
        R"({"success":true,"data":{"campaigns":[{"created_at":"2024-05-01T10:00:00.500+02:00",
           "id":9007199254740993,"extra":"dropped","name":"<b>","type":"t","status":"s"}],"total":1},
           "offset":0,"limit":50,"unknown":1})";
    const std::string record = R"({
  "success": true,
  "data": {
    "campaigns": [
      {
        "id": 9007199254740993,
        "name": "\u003cb\u003e",
        "type": "t",
        "status": "s",
        "total_calls": 0,
        "answered_calls": 0,
        "failed_calls": 0,
        "created_at": "2024-05-01T10:00:00.5+02:00"
      }
    ],
    "total": 1
  },
  "limit": 50,
  "offset": 0
}
)";
    server.on("GET", "/api/v1/campaigns", ok(one));
    // --json and -J win over --quiet, and a --jq expression made only of spaces falls back to the
    // plain record. --quiet alone prints one id per line, while --jq takes precedence over -q.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--json"}, record},
        {{"-J", "--quiet"}, record},
        {{"--jq", "   "}, record},
        {{"--quiet"}, "9007199254740993\n"},
        {{"-q", "--jq", ".data.total"}, "1\n"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), "list");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Streaming args[1] names the flag under test when a case fails.
        EXPECT_EQ(r.out, c.out) << args[1];
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CampaignsListTest, EmptyList) {
    server.on("GET", "/api/v1/campaigns", ok(kEmpty));
    // Neither --quiet nor another --limit suppresses the notice, which goes to stderr so stdout
    // stays empty.
    for (const char* flag : {"--quiet", "--limit=5"}) {
        auto r = run({"list", flag});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "No campaigns found.\n");
    }
    // With --json the empty list is still printed as a full record instead of the notice.
    auto r = run({"list", "--json"});
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with("{\n  \"success\": true,\n  \"data\": {\n    \"campaigns\": [],\n"))
        << r.out;
}

TEST_F(CampaignsListTest, Failures) {
    // A stray positional argument is rejected as an unknown command, with exit code 1.
    auto r = run({"list", "extra"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: unknown command \"extra\" for \"quon campaigns list\"\n");

    // The error field of the 500 body becomes the message after the status code.
    server.on("GET", "/api/v1/campaigns", [](const RecordedRequest&) {
        return FakeResponse{500, R"({"error":"database unavailable"})"};
    });
    r = run({"list"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: api 500: database unavailable\n");
}

TEST_F(CampaignsListTest, CreatedAtMustBeRFC3339) {
    server.on("GET", "/api/v1/campaigns",
              ok(R"({"data":{"campaigns":[{"id":1,"created_at":"yesterday"}]}})"));
    auto r = run({"list"});
    EXPECT_EQ(r.exit_code, 1);
    // rfind starting at position 0 can only match at the beginning, so this checks a prefix. The
    // error names the bad field by its JSON path, and the rest of the text is left unchecked.
    EXPECT_EQ(r.err.rfind("error: apiclient: decode response: json: field "
                          "\"data.campaigns[0].created_at\": ",
                          0),
              0u)
        << r.err;
}

} // namespace
} // namespace quon::cmd::campaigns
