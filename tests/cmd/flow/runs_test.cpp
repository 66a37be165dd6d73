/*
 * Checks flow runs: how --page and --limit become limit and offset in the query, the table with
 * its summary line on stderr, and the JSON record, which keeps only the run members it knows.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;

using FlowRunsTest = FlowTest;

// offset is (page − 1) × limit. Page 3 with limit 20 gives 40, page 0 gives 0 just like page 1,
// and page 2 with limit -5 gives -5.
TEST_F(FlowRunsTest, PageBecomesOffset) {
    server.on("GET", "/api/v1/ai-call-flows/runs",
              FakeResponse{200, R"({"data": [], "total": 0, "limit": 20, "offset": 40})"});
    struct Case {
        std::vector<std::string> flags;
        std::string query;
    } cases[] = {
        {{}, "flow_id=F&limit=50&offset=0"},
        {{"--page", "3", "--limit", "20"}, "flow_id=F&limit=20&offset=40"},
        {{"--page", "0"}, "flow_id=F&limit=50&offset=0"},
        {{"--page", "2", "--limit", "-5"}, "flow_id=F&limit=-5&offset=-5"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"runs", "F"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ASSERT_EQ(flow(args).exit_code, 0);
        EXPECT_EQ(server.requests().back().query, c.query);
    }
    // The flow id is form-encoded: '&' and '=' become %26 and %3D and a space becomes '+', so it
    // stays one flow_id value.
    flow({"runs", "a&limit=1 b"});
    EXPECT_EQ(server.requests().back().query, "flow_id=a%26limit%3D1+b&limit=50&offset=0");
}

TEST_F(FlowRunsTest, TableAndSummaryLine) {
    server.on(
        "GET", "/api/v1/ai-call-flows/runs",
        FakeResponse{200, R"({"success": true, "total": 1234, "limit": 3, "offset": 0, "data": [
        {"id": "run_0123456789abcdefXYZ", "status": "running", "started_at": ")" +
                              RFC3339Ago(90s) + R"(", "display_name": "Priya Sharma"},
        {"id": "r2", "status": "failed", "started_at": ")" +
                              RFC3339Ago(3h) + R"(", "completed_at": "",
         "failed_at": ")" + RFC3339Ago(3h - 40s) +
                              R"(", "valor_id": "V-1\u0007"},
        {"id": "r3", "status": "queued", "started_at": "", "completed_at": "soon"}]})"});
    auto r = flow({"runs", "F"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Run ids are cut to 16 characters. Duration runs from started_at to failed_at (40s) or, for
    // the running row, spans 90s and shows as 1m 30s; with no start it is 0m 00s. WHO is
    // display_name, else valor_id with control bytes in caret form, else a dash.
    EXPECT_EQ(r.out, "RUN ID            STARTED       DURATION  STATUS   WHO         \n"
                     "run_0123456789a…  1 minute ago  1m 30s    running  Priya Sharma\n"
                     "r2                3 hours ago   0m 40s    failed   V-1^G       \n"
                     "r3                -             0m 00s    queued   -           \n");
    // The summary goes to stderr so stdout holds only the table, and 1234 prints as 1,234.
    EXPECT_EQ(r.err, "\nShowing 3 of 1,234 runs (limit 3, offset 0)\n");
}

TEST_F(FlowRunsTest, JSONIsTheRecord) {
    server.on("GET", "/api/v1/ai-call-flows/runs",
              FakeResponse{200, R"({"total": 1, "data": [{"id": "r", "completed_at": "x",
                                  "player_state": {"a": 1}}]})"});
    auto r = flow({"runs", "F", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // player_state is not a member of the runs record and is dropped. Missing members take empty,
    // null or zero defaults, and success is false when absent.
    EXPECT_EQ(r.out, R"({
  "data": [
    {
      "id": "r",
      "flow_id": "",
      "status": "",
      "started_at": "",
      "completed_at": "x",
      "failed_at": null,
      "current_call_id": null,
      "display_name": "",
      "valor_id": ""
    }
  ],
  "success": false,
  "total": 1,
  "limit": 0,
  "offset": 0,
  "error": ""
}
)");
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace quon::cmd::flow
