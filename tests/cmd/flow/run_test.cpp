/*
 * Checks flow run, which fetches one run by its id and prints it as a labelled sheet or as JSON.
 * The flow argument is required but plays no part in the request path, as the ignored-flow case
 * shows.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;

using FlowRunTest = FlowTest;

TEST_F(FlowRunTest, FullSheetFetchedByRunIdAlone) {
    // node_map is present in the answer but does not appear in the sheet.
    server.on("GET", "/api/v1/ai-call-flows/runs/run_6",
              FakeResponse{200, R"({"success": true, "node_map": {"n4": {}}, "data": {
        "id": "run_6", "flow_id": "flw_1", "flow_name": "Loan", "status": "failed",
        "current_node_id": "n4", "current_node_type": "sms", "current_node_name": "Send link",
        "current_attempt": 2, "valor_id": "V-9", "display_name": "Meera", "started_at": ")" +
                                    RFC3339Ago(7h) + R"(",
        "completed_at": "", "failed_at": ")" +
                                    RFC3339Ago(6h) +
                                    R"(", "error": "SIP 403\r\nX",
        "player_state": {"a": 1, "b": 2}}})"});
    env.set_stdout_tty(true);
    auto r = flow({"run", "ignored-flow", "run_6"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A failed status and the error text are red. flow_name follows the id in parentheses, and the
    // node line reads id [type] — name. CR and LF in the error show as ^M^J, and player_state is
    // only counted. An empty completed_at leaves out the completed line.
    EXPECT_EQ(r.out, "\x1b[1mRun:\x1b[0m run_6\n"
                     "  flow:           flw_1 (Loan)\n"
                     "  status:         \x1b[31mfailed\x1b[0m\n"
                     "  current node:   n4 [sms] \u2014 Send link\n"
                     "  attempt:        2\n"
                     "  valor id:       V-9\n"
                     "  player:         Meera\n"
                     "  started:        7 hours ago\n"
                     "  failed:         6 hours ago\n"
                     "  error:          \x1b[31mSIP 403^M^JX\x1b[0m\n"
                     "  player state:   2 field(s) (use --json for full state)\n");
}

TEST_F(FlowRunTest, MinimalSheetJSONAndMissingRun) {
    int calls = 0;
    server.on("GET", "/api/v1/ai-call-flows/runs/r", [&](const auto&) {
        // Calls 1 and 2 return a minimal run; later calls return an answer without data.
        if (++calls < 3)
            return FakeResponse{200, R"({"data": {"id": "r", "flow_id": "f", "status": "queued",
                                       "current_node_id": "n1", "current_node_type": ""}})"};
        return FakeResponse{200, R"({"success": true})"};
    });
    auto r = flow({"run", "f", "r"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without a terminal there is no colour. An empty node type drops the bracket, attempt 0 still
    // prints, and a missing start shows a dash. Lines for absent members such as failed and error
    // are left out.
    EXPECT_EQ(r.out, "Run: r\n  flow:           f\n  status:         queued\n"
                     "  current node:   n1\n  attempt:        0\n  started:        -\n");

    r = flow({"run", "f", "r", "--json"});
    // JSON lists every member. Missing strings become empty, while nullable members such as
    // current_node_name, completed_at, failed_at, error, player_state and node_map become null.
    EXPECT_EQ(r.out, R"({
  "data": {
    "id": "r",
    "flow_id": "f",
    "flow_version_id": "",
    "status": "queued",
    "current_node_id": "n1",
    "current_node_type": "",
    "current_node_name": null,
    "started_at": "",
    "completed_at": null,
    "failed_at": null,
    "error": null,
    "valor_id": "",
    "display_name": "",
    "flow_name": "",
    "current_attempt": 0,
    "player_state": null
  },
  "node_map": null,
  "success": false,
  "error": ""
}
)");
    // An answer with no data is an error with exit 1.
    r = flow({"run", "f", "r"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: run not found\n");
    // run needs both the flow argument and the run id.
    r = flow({"run", "r"});
    EXPECT_EQ(r.err, "error: accepts 2 arg(s), received 1\n");
}

} // namespace
} // namespace quon::cmd::flow
