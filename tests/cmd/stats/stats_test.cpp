/*
 * Tests the stats commands against a signed-in fake server. It covers the dashboard and system
 * summaries in plain, coloured and JSON form, per-campaign analytics rendered by value type,
 * generic report commands, argument checking, and export to standard output or a file. The
 * summaries decode data into fixed records, so missing fields read as zero and unknown fields
 * vanish in both plain and --json output. Campaign analytics and export instead pass the data's
 * keys through as sent. ExportTest adds a temporary directory to check what a write leaves on
 * disk.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/signed_in.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::stats {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;

using StatsTest = quon::testing::SignedInTest;

// Holds an unknown top-level field, a start with a -05:00 offset, and two rates on different
// scales. answer_rate 0.4567 prints as 45.7%, while ai_answer_rate 250 prints unscaled as 250.0%.
constexpr const char* kDashboard = R"({"success":true,"extra":1,"data":{
  "period":{"start_date":"2026-03-01T22:30:00-05:00","end_date":"2026-03-08T00:00:00Z","granularity":"day"},
  "kpis":{"total_calls":1234567,"answered_calls":1000,"answer_rate":0.4567,"unique_users":999,
          "ai_calls":12,"ai_answer_rate":250,"operator_calls":0,"promo_calls":5000,
          "transactional_calls":7,"flow_calls":8,"sms_sent":9,"emails_sent":10,
          "bonuses_activated":11,"active_campaigns":3},
  "campaigns":{"total":42}}})";

// Counts get thousands separators, so 1234567 prints as 1,234,567. The answered line adds
// answer_rate as a percentage with one decimal, and the end date with a Z offset prints as its own
// day.
TEST_F(StatsTest, DashboardLayout) {
    server.on("GET", "/api/v1/analytics/dashboard", FakeResponse{200, kDashboard});
    auto r = quon({"stats", "dashboard"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The start carries -05:00: in UTC it is already the next day.
    EXPECT_EQ(r.out, "Dashboard analytics\n"
                     "Period:    2026-03-02 → 2026-03-08 (day)\n"
                     "\n"
                     "Total calls:          1,234,567\n"
                     "Answered:             1,000 (45.7%)\n"
                     "Unique users:         999\n"
                     "AI calls:             12 (answer 250.0%)\n"
                     "Operator calls:       0\n"
                     "Promo calls:          5,000\n"
                     "Transactional:        7\n"
                     "Flow calls:           8\n"
                     "SMS sent:             9\n"
                     "Emails sent:          10\n"
                     "Bonuses activated:    11\n"
                     "Active campaigns:     3\n"
                     "Campaigns in period:  42\n");

    // With a terminal on standard output the title is bold.
    env.set_stdout_tty(true, 80);
    r = quon({"stats", "dashboard"});
    EXPECT_TRUE(r.out.starts_with("\x1b[1mDashboard analytics\x1b[0m\n")) << r.out;
}

// JSON output is the decoded record re-encoded. The absent success becomes false, the missing
// period gets the zero timestamp, and missing counts such as answered_calls become 0. Fields
// follow the record's order, and the unknown top-level x is dropped.
TEST_F(StatsTest, DashboardJSONIsTheRecord) {
    server.on("GET", "/api/v1/analytics/dashboard",
              FakeResponse{200, R"({"data":{"kpis":{"answer_rate":1,"total_calls":5}},"x":1})"});
    auto r = quon({"stats", "dashboard", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\n  \"success\": false,\n  \"data\": {\n    \"period\": {\n"
                                  "      \"start_date\": \"0001-01-01T00:00:00Z\",\n"))
        << r.out;
    EXPECT_NE(r.out.find("\"total_calls\": 5,\n      \"answered_calls\": 0,\n"
                         "      \"answer_rate\": 1,\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\"x\""), std::string::npos);

    // The plain view reads the same record: answer_rate 1 is 100.0%, and the absent AI figures
    // give 0 (answer 0.0%).
    r = quon({"stats", "dashboard"});
    EXPECT_NE(r.out.find("Answered:             0 (100.0%)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AI calls:             0 (answer 0.0%)\n"), std::string::npos);
}

// The rate rounds to two decimals, so 2.346 becomes 2.35, and the duration to one decimal with an
// s suffix. Statuses are listed by key with control characters in caret form, and timestamp is not
// printed.
TEST_F(StatsTest, SystemLayout) {
    server.on("GET", "/api/v1/analytics/system", [](const auto&) {
        return FakeResponse{200, R"({"success":true,"data":{
          "system_status":{"active_calls":3,"recent_calls":1200,"total_calls":54321,"timestamp":"t"},
          "call_distribution":{"by_status":{"failed":2,"answered":1500,"busy\u001b":7},"total":1509},
          "performance_metrics":{"calls_per_minute":2.346,"average_duration":61.25},
          "date_range":{"start_date":"2026-03-01","end_date":"2026-03-08"}}})"};
    });
    auto r = quon({"stats", "system"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "System analytics\n"
                     "Period:  2026-03-01 → 2026-03-08\n"
                     "\n"
                     "Active calls:      3\n"
                     "Recent calls:      1,200\n"
                     "Total in period:   54,321\n"
                     "Calls per minute:  2.35\n"
                     "Average duration:  61.2s\n"
                     "\n"
                     "Calls by status\n"
                     "  answered  1,500\n"
                     "  busy^[  7\n"
                     "  failed  2\n");

    // On a terminal, answered is green and failed is red.
    env.set_stdout_tty(true, 80);
    r = quon({"stats", "system"});
    EXPECT_NE(r.out.find("  \x1b[32manswered\x1b[0m  1,500\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  \x1b[31mfailed\x1b[0m  2\n"), std::string::npos);
}

// One handler serves whatever body holds at the time of each request, so each step below sets it
// first.
TEST_F(StatsTest, SystemEdges) {
    std::string body;
    server.on("GET", "/api/v1/analytics/system", [&body](const auto&) {
        return FakeResponse{200, body};
    });

    // success false still renders. Absent figures print as zero in their formats, and without
    // date_range or call_distribution the Period line and the status section are left out.
    body = R"({"success":false,"data":{"system_status":{"active_calls":1}}})";
    auto r = quon({"stats", "system"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "System analytics\n"
                     "\n"
                     "Active calls:      1\n"
                     "Recent calls:      0\n"
                     "Total in period:   0\n"
                     "Calls per minute:  0.00\n"
                     "Average duration:  0.0s\n");

    // JSON passes data through whatever its shape.
    body = R"({"success":true,"data":[1,{"b":2,"a":1}],"other":3})";
    // Object keys inside data come out sorted, so b and a become a then b, and the unknown
    // top-level other is dropped.
    r = quon({"stats", "system", "-J"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"success\": true,\n  \"data\": [\n    1,\n    {\n      \"a\": 1,\n"
                     "      \"b\": 2\n    }\n  ]\n}\n");

    // The plain view needs data as an object. The array fails decoding before anything is printed,
    // so standard output is empty.
    r = quon({"stats", "system"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ErrLine("decode system stats: json: cannot decode array into object"));

    // Without data there is nothing to decode, and this is reported as an unexpected end of input.
    body = R"({"success":true})";
    r = quon({"stats", "system"});
    EXPECT_EQ(r.err, ErrLine("decode system stats: unexpected end of JSON input"));
}

// Campaign values are rendered per JSON type: integers with separators, fractions with two
// decimals, a whole float like 3.0 as 3, null as an em dash, arrays as compact JSON and booleans
// as words. Keys are sorted with aligned values. 1e300 is whole yet printed with two decimals.
TEST_F(StatsTest, CampaignValuesByType) {
    server.on("GET", "/api/v1/analytics/campaigns/7/aggregated",
              FakeResponse{200, R"({"success":true,"period":24,"data":{
                "answered":1234,"rate":0.5,"name":"x","paused":false,"extra":null,
                "by_hour":[1,2],"big":1e300,"whole":3.0,"neg":-5}})"});
    auto r = quon({"stats", "campaign", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without --hours the aggregated request asks for 24 hours.
    EXPECT_EQ(server.requests().back().query, "hours=24");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', 0) + 1), "Campaign 7 analytics (aggregated)\n");
    EXPECT_EQ(r.out, "Campaign 7 analytics (aggregated)\n"
                     "answered:  1,234\n"
                     "big:       " +
                         fmt::format("{:.2f}", 1e300) +
                         "\n"
                         "by_hour:   [1,2]\n"
                         "extra:     —\n"
                         "name:      x\n"
                         "neg:       -5\n"
                         "paused:    false\n"
                         "rate:      0.50\n"
                         "whole:     3\n");

    // JSON keeps success, data and the top-level period, with period last.
    r = quon({"stats", "campaign", "7", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("{\n  \"success\": true,\n  \"data\": {\n    \"answered\": 1234,"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("  },\n  \"period\": 24\n}\n")) << r.out;
}

TEST_F(StatsTest, CampaignPathsAndIds) {
    server.on("GET", "/api/v1/analytics/campaigns/-5/aggregated",
              FakeResponse{200, R"({"data":null})"});
    server.on("GET", "/api/v1/analytics/campaigns/7/realtime",
              FakeResponse{200, R"({"data":[1]})"});

    // After --, a negative id is accepted and used in the path. --hours is sent as given, even
    // when negative, and null data prints only the title.
    auto r = quon({"stats", "campaign", "--hours=-2", "--", "-5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Campaign -5 analytics (aggregated)\n");
    EXPECT_EQ(server.requests().back().query, "hours=-2");

    // --hours=0 is still sent, and the absent success prints as false.
    r = quon({"stats", "campaign", "--hours=0", "--json", "--", "-5"});
    EXPECT_EQ(server.requests().back().query, "hours=0");
    EXPECT_EQ(r.out, "{\n  \"success\": false,\n  \"data\": null\n}\n");

    // Realtime ignores --hours; a data array fails after the title.
    r = quon({"stats", "campaign", "7", "--realtime", "--hours=6"});
    // No query is sent at all. The title is already printed when the array fails to decode, unlike
    // the system summary.
    EXPECT_EQ(server.requests().back().query, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Campaign 7 analytics (realtime)\n");
    EXPECT_EQ(r.err, ErrLine("decode analytics: json: cannot decode array into object"));
}

// operators uses the campaign path. dids with --campaign=0 uses the global dids path, while a
// positive campaign uses that campaign's path. API errors name the method and path.
TEST_F(StatsTest, GenericReports) {
    server.on("GET", "/api/v1/analytics/campaigns/4/operators",
              FakeResponse{200, R"({"data":[{"operator":"Jio","calls":10}]})"});
    server.on("GET", "/api/v1/analytics/dids", FakeResponse{200, R"({"data":[]})"});
    server.on("GET", "/api/v1/analytics/campaigns/9/dids",
              FakeResponse{500, R"({"error":"boom"})"});

    auto r = quon({"stats", "operators", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "data: (1 items)\n  [0]\n" + quon::testing::Listed("    calls", "10") +
                         quon::testing::Listed("    operator", "Jio"));

    r = quon({"stats", "dids", "--campaign=0", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"data\": []\n}\n");

    r = quon({"stats", "dids", "--campaign=9"});
    EXPECT_EQ(r.err, ErrLine("GET /api/v1/analytics/campaigns/9/dids: api 500: boom"));
}

// campaign rejects a bad id with a message naming the value, yet it accepts -5 above. operators
// and export require a positive integer, and the summary commands take no arguments.
TEST_F(StatsTest, ArgumentRules) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"campaign", "abc"}, "invalid campaign id \"abc\""},
        {{"campaign", "1e3"}, "invalid campaign id \"1e3\""},
        {{"campaign"}, "accepts 1 arg(s), received 0"},
        {{"operators", "0"}, "campaign id must be positive integer"},
        {{"operators", "x"}, "campaign id must be positive integer"},
        {{"export", "--", "-1"}, "campaign id must be positive integer"},
        {{"export", "1", "2"}, "accepts 1 arg(s), received 2"},
        {{"dashboard", "x"}, "unknown command \"x\" for \"quon stats dashboard\""},
        {{"system", "x"}, "unknown command \"x\" for \"quon stats system\""},
        {{"dids", "x"}, "unknown command \"x\" for \"quon stats dids\""},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "stats");
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

// Adds a temporary directory and a target path inside it; the file does not exist until a test
// writes it.
struct ExportTest : StatsTest {
    quon::testing::TempDir dir;
    std::string path = dir.str() + "/a.json";
};

TEST_F(ExportTest, WritesTheFileWhole) {
    server.on("GET", "/api/v1/analytics/campaigns/3/export",
              FakeResponse{200, R"({"rows":[{"n":12345678901234}],"name":"<x>"})"});
    const std::string pretty = "{\n  \"name\": \"\\u003cx\\u003e\",\n  \"rows\": [\n    {\n"
                               "      \"n\": 12345678901234\n    }\n  ]\n}";

    auto r = quon({"stats", "export", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, pretty + "\n");

    // The existing file must be replaced.
    quon::testing::WriteFile(path, "old contents");
    // --out sends the export to the file even with --json. Standard output stays empty and the
    // byte count of the pretty text is reported on standard error.
    r = quon({"stats", "export", "3", "--out=" + path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fmt::format("✓ wrote {} bytes to {}\n", pretty.size(), path));
    EXPECT_EQ(quon::testing::ReadFile(path), pretty);
    // The written file is readable by others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
    // Nothing but the export is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.str()), {}), 1);
}

// status and body are read at each request, so the second run gets the 502.
TEST_F(ExportTest, FailuresLeaveTheOldFile) {
    std::string body = "{}";
    int status = 200;
    server.on("GET", "/api/v1/analytics/campaigns/3/export", [&](const auto&) {
        return FakeResponse{status, body};
    });

    // A missing parent directory fails, with the create error wrapped in a write error naming the
    // path.
    auto r = quon({"stats", "export", "3", "--out=" + dir.str() + "/missing/a.json"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ErrLine("write " + dir.str() + "/missing/a.json: create " + dir.str() +
                             "/missing/a.json: no such file or directory"));

    quon::testing::WriteFile(path, "old");
    status = 502;
    body = R"({"error":"upstream"})";
    r = quon({"stats", "export", "3", "--out=" + path});
    EXPECT_EQ(r.err, ErrLine("export: api 502: upstream"));
    // A failed request leaves the old contents in place.
    EXPECT_EQ(quon::testing::ReadFile(path), "old");
}

} // namespace
} // namespace quon::cmd::stats
