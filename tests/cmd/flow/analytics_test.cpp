/*
 * Checks how `flow analytics` turns --from and --to into the request query and the header label,
 * how a full answer is laid out as a sheet, and how partial and failed answers are handled. Each
 * test registers a fake GET handler for kPath on the shared server and runs the command through
 * the fixture's flow helper. It then compares the recorded request and the captured output.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using quon::testing::FakeResponse;

using FlowAnalyticsTest = FlowTest;

constexpr const char* kPath = "/api/v1/ai-call-flows/F/analytics";

// Every count has a distinct value, so each sheet line can be traced back to its member;
// runs_by_status and series do not appear in the sheet.
constexpr const char* kAnswer = R"({"success": true, "data": {
  "total_runs": 12345, "active_runs": 1, "completed_runs": 2, "failed_runs": 3,
  "aborted_runs": 4, "waiting_runs": 5, "total_calls": 1000, "answered_calls": 6,
  "no_answer_calls": 7, "failed_calls": 8, "answer_rate": 54.55, "avg_duration_sec": 110,
  "total_bonuses_activated": 0, "total_sms_sent": 0, "total_emails_sent": 1,
  "runs_by_status": [{"status": "running", "count": 1}], "series": [1, 2]}})";

// With no flags the label is today and the query is empty, and a single bound is paired with now
// or a dash. Query values are percent-encoded, so ':' becomes %3A and '+' becomes %2B. In the last
// case a value holding '&' and '=' stays inside one to parameter, while the label prints it raw.
TEST_F(FlowAnalyticsTest, RangeBecomesQueryAndLabel) {
    server.on("GET", kPath, FakeResponse{200, kAnswer});
    struct Case {
        std::vector<std::string> flags;
        std::string query, label;
    } cases[] = {
        {{}, "", "today"},
        {{"--from", "2024-05-01"}, "from=2024-05-01", "2024-05-01 \u2192 now"},
        {{"--to", "2024-05-01"}, "to=2024-05-01", "\u2014 \u2192 2024-05-01"},
        {{"--from", "2024-05-01T00:00:00+02:00", "--to", "2024-06-01"},
         "from=2024-05-01T00%3A00%3A00%2B02%3A00&to=2024-06-01",
         "2024-05-01T00:00:00+02:00 \u2192 2024-06-01"},
        {{"--to", "x&from=y"}, "to=x%26from%3Dy", "\u2014 \u2192 x&from=y"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"analytics", "F"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = flow(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // back() is the request made by this iteration's run, since every iteration hits the same
        // path.
        EXPECT_EQ(server.requests().back().query, c.query);
        EXPECT_TRUE(r.out.starts_with("Flow analytics: " + c.label + "\n")) << r.out;
    }
}

TEST_F(FlowAnalyticsTest, Sheet) {
    server.on("GET", kPath, FakeResponse{200, kAnswer});
    env.set_stdout_tty(true);
    auto r = flow({"analytics", "F"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // On a terminal, headings are bold. Counts get thousands separators (12345 → 12,345) and
    // answer_rate keeps one decimal, so 54.55 shows as 54.5%. In the Runs block, waiting is listed
    // after active, unlike the member order in the answer.
    EXPECT_EQ(r.out, "\x1b[1mFlow analytics:\x1b[0m today\n"
                     "\n"
                     "\x1b[1mRuns\x1b[0m\n"
                     "  total:           12,345\n"
                     "  active:          1\n"
                     "  waiting:         5\n"
                     "  completed:       2\n"
                     "  failed:          3\n"
                     "  aborted:         4\n"
                     "\n"
                     "\x1b[1mCalls\x1b[0m\n"
                     "  total:           1,000\n"
                     "  answered:        6\n"
                     "  no-answer:       7\n"
                     "  failed:          8\n"
                     "  answer rate:     54.5%\n"
                     "  avg duration:    110s\n"
                     "\n"
                     "\x1b[1mSide-effects\x1b[0m\n"
                     "  bonuses:         0\n"
                     "  sms sent:        0\n"
                     "  emails sent:     1\n");
}

// Calls 1 and 2 answer with only answer_rate; every later call answers with success false.
TEST_F(FlowAnalyticsTest, NoSideEffectsJSONAndNoData) {
    int calls = 0;
    server.on("GET", kPath, [&](const auto&) {
        switch (++calls) {
        case 1:
        case 2:
            return FakeResponse{200, R"({"success": true, "data": {"answer_rate": 0.5}})"};
        default:
            return FakeResponse{200, R"({"success": false, "error": "unknown flow"})"};
        }
    });
    auto r = flow({"analytics", "F"});
    // The side-effect counts are missing and so zero, and the whole section is left out; the Sheet
    // test shows it when one count is nonzero.
    EXPECT_EQ(r.out.find("Side-effects"), std::string::npos);
    EXPECT_NE(r.out.find("  answer rate:     0.5%\n  avg duration:    0s\n"), std::string::npos)
        << r.out;

    // JSON lists every known member in a fixed order, with zero or empty defaults for what was
    // missing, and it includes calls_by_status even though the answer never sent it.
    r = flow({"analytics", "F", "--json"});
    EXPECT_EQ(r.out, R"({
  "data": {
    "total_runs": 0,
    "active_runs": 0,
    "completed_runs": 0,
    "failed_runs": 0,
    "aborted_runs": 0,
    "waiting_runs": 0,
    "total_calls": 0,
    "answered_calls": 0,
    "no_answer_calls": 0,
    "failed_calls": 0,
    "answer_rate": 0.5,
    "avg_duration_sec": 0,
    "total_bonuses_activated": 0,
    "total_sms_sent": 0,
    "total_emails_sent": 0,
    "runs_by_status": [],
    "calls_by_status": []
  },
  "success": true,
  "error": ""
}
)");
    // success false gives a fixed message and exit 1; the server's own error text is not shown.
    r = flow({"analytics", "F"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: no analytics data\n");
}

} // namespace
} // namespace quon::cmd::flow
