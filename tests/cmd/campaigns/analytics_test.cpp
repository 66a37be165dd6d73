/*
 * Exercises the read-only report subcommands of `quon campaigns` against the fake server supplied
 * by CampaignsFixture. Each test registers a canned answer for one route and runs the command. It
 * then checks the query string sent, the exact stdout and stderr, and the exit code. The checks
 * cover paginated tables, key/value sheets with their rate rule, a generic tree dump for reports
 * without their own layout, the --json and --jq modes, and how bad campaign ids and server errors
 * are reported.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;

using AnalyticsTest = CampaignsFixture;

// The three rows cover a recent answered call, an in-progress call whose time and cause are null,
// and an old call with an empty cause, so each rendering of the WHEN and CAUSE columns is hit.
TEST_F(AnalyticsTest, CallsTable) {
    server.on("GET", "/api/v1/campaigns/12/calls",
              ok(R"({"success":true,"data":{"calls":[
                {"id":90001,"contact_id":501,"attempt_number":1,"status":"answered","duration":126,
                 "start_time":")" +
                 RFC3339Ago(std::chrono::hours(3)) + R"(","hangup_cause":"NORMAL_CLEARING"},
                {"id":90002,"contact_id":1502,"attempt_number":12,"status":"in_progress",
                 "duration":0,"start_time":null,"hangup_cause":null},
                {"id":3,"contact_id":7,"attempt_number":2,"status":"busy","duration":0,
                 "start_time":"2020-01-01T00:00:00Z","hangup_cause":""}],
                "pagination":{"total":3}}})"));
    // Page numbers start at 1, so page 3 with limit 20 skips two pages: offset = (3 - 1) * 20 =
    // 40, as checked next.
    auto r = run({"calls", "12", "--page", "3", "--limit", "20"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().query, "limit=20&offset=40");
    // Each column is as wide as its widest cell or header, numeric columns are right-aligned, and
    // text columns are padded even in the last column. A start_time three hours back shows as
    // relative time, a 2020 timestamp shows as its date only, and null or empty values show as an
    // em dash.
    EXPECT_EQ(r.out,
              "ID     CONTACT  ATTEMPT  STATUS       DURATION  WHEN         CAUSE          \n"
              "90001      501        1  answered         126s  3 hours ago  NORMAL_CLEARING\n"
              "90002     1502       12  in_progress        0s  —            —              \n"
              "3            7        2  busy               0s  2020-01-01   —              \n");
}

// Without --page or --limit the request carries limit 50 and offset 0, and --status is appended as
// a query parameter; the fake answer ignores it, so both rows still print.
TEST_F(AnalyticsTest, ContactsTableAndJSON) {
    server.on("GET", "/api/v1/campaigns/12/contacts", ok(R"({"success":true,"data":{"contacts":[
                {"contact_id":501,"phone":"+919812345601","name":"Asha","operator":"Airtel",
                 "final_status":"answered","total_attempts":2},
                {"contact_id":502,"phone":"+91 98","name":"","operator":null,
                 "final_status":"no_answer","total_attempts":1}],
                "contacts_stats":{"no_answer":1,"answered":1},
                "pagination":{"total":2,"offset":0,"limit":50}}})"));
    auto r = run({"contacts", "12", "--status", "busy"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().query, "limit=50&offset=0&status=busy");
    // The empty name and the null operator both print as an em dash.
    EXPECT_EQ(r.out, "ID   PHONE          NAME  OPERATOR  FINAL STATUS  ATTEMPTS\n"
                     "501  +919812345601  Asha  Airtel    answered             2\n"
                     "502  +91 98         —     —         no_answer            1\n");

    // tostring turns the array into one JSON string, so the output is quoted with its inner quotes
    // escaped. The expected text puts answered before no_answer, the reverse of the server's
    // order, while pagination keeps total, offset, limit as sent.
    r = run({"contacts", "12", "--jq", ".data | [.contacts_stats, .pagination] | tostring"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              R"("[{\"answered\":1,\"no_answer\":1},{\"total\":2,\"offset\":0,\"limit\":50}]")"
              "\n");
}

// A list that is empty, or whose key is missing from data, is reported on stderr as "No … found."
// with exit 0 and nothing on stdout. Unlike attempts and dates, calls and contacts accept ids 0
// and -1 here; the `--` keeps -1 from being read as a flag.
TEST_F(AnalyticsTest, EmptyListsAreNotErrors) {
    server.on("GET", "/api/v1/campaigns/0/calls", ok(R"({"data":{"calls":[]}})"));
    server.on("GET", "/api/v1/campaigns/-1/contacts", ok(R"({"data":{}})"));
    auto r = run({"calls", "0"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "No calls found.\n");
    r = run({"contacts", "--", "-1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "No contacts found.\n");
    EXPECT_EQ(r.out, "");
}

// A fractional rate such as answer_rate 0.42 is scaled to 42.0%, while values above 1,
// success_rate 42 and efficiency 1.5, are taken as percents already. Counts get thousands
// separators (18450 becomes 18,450), durations one decimal (61.25 becomes 61.2s), PDD and CPS two
// (2.346 becomes 2.35s, 5 becomes 5.00).
TEST_F(AnalyticsTest, StatsSheetAppliesTheRateRule) {
    server.on("GET", "/api/v1/campaigns/12/stats",
              ok(R"({"success":true,"data":{"campaign_id":12,"total_contacts":6200,
                 "processed_contacts":5100,"total_calls":18450,"answered_calls":12210,
                 "successful_calls":9000,"failed_calls":1960,"busy_calls":800,
                 "no_answer_calls":3480,"active_calls":3,"answer_rate":0.42,"success_rate":42,
                 "avg_call_duration":61.25,"pending_tasks":1100,"failed_tasks":12,
                 "processing_tasks":3,"completed_tasks":5085,"current_cps":4.5,"max_cps":5,
                 "avg_pdd":2.346,"efficiency":1.5,"last_updated":"2024-05-01T10:00:00Z"}})"));
    auto r = run({"stats", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Campaign 12 stats\n"
                     "Total contacts:    6,200\n"
                     "Processed:         5,100\n"
                     "Total calls:       18,450\n"
                     "Answered:          12,210 (42.0%)\n"
                     "Successful:        9,000 (42.0%)\n"
                     "Failed:            1,960\n"
                     "Busy:              800\n"
                     "No answer:         3,480\n"
                     "Active calls:      3\n"
                     "Avg duration:      61.2s\n"
                     "Avg PDD:           2.35s\n"
                     "Current CPS:       4.50\n"
                     "Max CPS:           5.00\n"
                     "Efficiency:        1.5%\n"
                     "Pending tasks:     1,100\n"
                     "Processing tasks:  3\n"
                     "Completed tasks:   5,085\n"
                     "Failed tasks:      12\n"
                     "Last updated:      2024-05-01T10:00:00Z\n");

    // With --json the raw answer is pretty-printed with two-space indents in the server's key
    // order; only the opening lines are compared.
    r = run({"stats", "12", "--json"});
    EXPECT_TRUE(r.out.starts_with("{\n  \"success\": true,\n  \"data\": {\n    \"campaign_id\": "
                                  "12,\n    \"total_contacts\": 6200,\n"))
        << r.out;
}

// An empty data object yields zero for every field and 0.0% rates instead of an error, and the
// Last updated line is dropped when the field is absent. With stdout as an 80-column terminal only
// the title gets the bold escape.
TEST_F(AnalyticsTest, StatsOfAnEmptyCampaign) {
    server.on("GET", "/api/v1/campaigns/0/stats", ok(R"({"data":{}})"));
    env.set_stdout_tty(true, 80);
    auto r = run({"stats", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\x1b[1mCampaign 0 stats\x1b[0m\n"
                     "Total contacts:    0\n"
                     "Processed:         0\n"
                     "Total calls:       0\n"
                     "Answered:          0 (0.0%)\n"
                     "Successful:        0 (0.0%)\n"
                     "Failed:            0\n"
                     "Busy:              0\n"
                     "No answer:         0\n"
                     "Active calls:      0\n"
                     "Avg duration:      0.0s\n"
                     "Avg PDD:           0.00s\n"
                     "Current CPS:       0.00\n"
                     "Max CPS:           0.00\n"
                     "Efficiency:        0.0%\n"
                     "Pending tasks:     0\n"
                     "Processing tasks:  0\n"
                     "Completed tasks:   0\n"
                     "Failed tasks:      0\n");
}

// Both campaigns share the statistics block, so the same sheet is expected for each; the rate rule
// applies again, turning success_rate 0.4 and 40 alike into 40.0%.
TEST_F(AnalyticsTest, Funnel) {
    const std::string statistics = R"("statistics":{"total_contacts":2000,"processed_contacts":1200,
        "pending_contacts":800,"success_contacts":768,"failure_contacts":432,
        "primary_success":480,"secondary_success":288,"tertiary_success":0,"not_reached":400,
        "technical_errors":32})";
    server.on("GET", "/api/v1/campaigns/4/contact-statistics",
              ok(R"({"data":{"campaign_id":4,)" + statistics + R"(,"funnel":[
                {"step":1,"label":"Attempt 1","total_attempts":1200,"successes":480,
                 "success_rate":0.4,"remaining":720},
                {"step":2,"label":"Attempt 2","total_attempts":720,"successes":288,
                 "success_rate":40,"remaining":432}],
                "status_distribution":{"answered":768},"last_updated":"x"}})"));
    server.on("GET", "/api/v1/campaigns/5/contact-statistics",
              ok(R"({"data":{"campaign_id":5,)" + statistics + R"(,"funnel":[]}})"));
    // Labels pad to the longest one plus two spaces, so "Secondary success:" sets the column here
    // just as "Processing tasks:" does in the stats sheet.
    const std::string sheet = "Total contacts:     2,000\n"
                              "Processed:          1,200\n"
                              "Pending:            800\n"
                              "Success:            768\n"
                              "Failure:            432\n"
                              "Primary success:    480\n"
                              "Secondary success:  288\n"
                              "Tertiary success:   0\n"
                              "Not reached:        400\n"
                              "Technical errors:   32\n";
    // The per-attempt table follows the sheet after a blank line; campaign 5, whose funnel is
    // empty, prints the sheet alone with no heading.
    auto r = run({"funnel", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Campaign 4 funnel\n" + sheet +
                         "\n"
                         "Per-attempt funnel\n"
                         "STEP  LABEL      ATTEMPTS  SUCCESSES   RATE  REMAINING\n"
                         "1     Attempt 1     1,200        480  40.0%        720\n"
                         "2     Attempt 2       720        288  40.0%        432\n");
    r = run({"funnel", "5"});
    EXPECT_EQ(r.out, "Campaign 5 funnel\n" + sheet);
}

// attempts and dates have no dedicated layout, so their answers are dumped generically, and
// summary checks how a non-2xx answer is reported.
TEST_F(AnalyticsTest, GenericReports) {
    server.on(
        "GET", "/api/v1/campaigns/3/attempts-stats",
        ok(R"({"success":true,"data":{"campaign_id":3,"attempts":[{"attempt_number":1,"calls":2}]}})"));
    server.on("GET", "/api/v1/campaigns/3/call-dates",
              ok(R"({"data":{"dates":[]},"success":true})"));
    server.on("GET", "/api/v1/campaigns/summary",
              FakeResponse{502, R"({"error":"bad_gateway","error_description":"upstream down"})"});

    auto r = run({"attempts", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The tree sorts keys at each level (data before success, attempts before campaign_id),
    // announces an array's length, prints each element under its [index], and aligns scalar values
    // at one column.
    EXPECT_EQ(r.out, "data:\n"
                     "  attempts: (1 items)\n"
                     "  [0]\n"
                     "      attempt_number:             1\n"
                     "      calls:                      2\n"
                     "  campaign_id:                    3\n"
                     "success:                          true\n");
    // --json prints the empty dates array as [] within the two-space indented layout.
    r = run({"dates", "3", "--json"});
    EXPECT_EQ(r.out, "{\n  \"data\": {\n    \"dates\": []\n  },\n  \"success\": true\n}\n");
    // A 502 fails with exit 1 even with --jq given, and the message joins method, path, status,
    // the error code and its description with an em dash.
    r = run({"summary", "--jq", ".data"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "error: GET /api/v1/campaigns/summary: api 502: bad_gateway — upstream down\n");

    // attempts and dates word their refusal differently from stats and funnel; stats reads "x" as
    // invalid though it accepted 0 above, 1e3 is not taken as a number, and summary, which takes
    // no id, reports the extra argument as an unknown command.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"attempts", "0"}, "campaign id must be positive integer"},
        {{"dates", "abc"}, "campaign id must be positive integer"},
        {{"stats", "x"}, "invalid campaign id \"x\""},
        {{"funnel", "1e3"}, "invalid campaign id \"1e3\""},
        {{"summary", "3"}, "unknown command \"3\" for \"quon campaigns summary\""},
    };
    for (const auto& c : refused) {
        r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: " + c.err + "\n");
    }
}

} // namespace
} // namespace quon::cmd::campaigns
