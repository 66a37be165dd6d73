/*
 * Tests the flow view command against a fake server. It covers the human sheet built from a flow
 * and its published version, with and without colour and optional fields, the --json record, the
 * not-found error, and how the id and argument count are handled. Each test registers a canned GET
 * response, runs the command through the fixture's flow() helper and compares the exact output.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;

using FlowViewTest = FlowTest;

// Standard output is a terminal here, so headings are bold and the published status is green. The
// escape character inside the name is printed as ^[ rather than sent to the terminal. The
// 40-day-old creation time reads as 1 month ago, version comes from current_version as v3, and
// nodes counts the three entries of definition.nodes.
TEST_F(FlowViewTest, SheetWithPublishedVersion) {
    server.on("GET", "/api/v1/ai-call-flows/flw_1",
              FakeResponse{200, R"({"success": true, "data": {
                "flow": {"id": "flw_1", "name": "Loan\u001b]0;x", "description": "Pre-qualifies",
                         "status": "published", "is_active": true, "current_version": 3,
                         "created_at": ")" +
                                    RFC3339Ago(40 * 24h) + R"(", "updated_at": ")" +
                                    RFC3339Ago(2h) + R"("},
                "published_version": {"version": 3, "published_at": ")" +
                                    RFC3339Ago(2h) + R"(",
                                      "definition": {"nodes": [{}, {}, {}], "entry": "n1"}}}})"});
    env.set_stdout_tty(true);
    auto r = flow({"view", "flw_1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\x1b[1mFlow:\x1b[0m Loan^[]0;x\n"
                     "  id:           flw_1\n"
                     "  description:  Pre-qualifies\n"
                     "  status:       \x1b[32mpublished\x1b[0m\n"
                     "  active:       true\n"
                     "  version:      v3\n"
                     "  created:      1 month ago\n"
                     "  updated:      2 hours ago\n"
                     "\n"
                     "\x1b[1mPublished version:\x1b[0m v3 (published 2 hours ago)\n"
                     "  nodes:        3\n");
}

// No terminal, so no escape codes. An absent description or current_version drops its line, an
// absent is_active prints false and absent timestamps print -. A definition that is an array
// rather than an object yields no nodes line.
TEST_F(FlowViewTest, DraftWithoutOptionalLines) {
    server.on("GET", "/api/v1/ai-call-flows/d",
              FakeResponse{200, R"({"data": {"flow": {"id": "d", "name": "KYC", "status": "draft"},
                                  "published_version": {"version": 1, "definition": [1, 2]}}})"});
    auto r = flow({"view", "d"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Flow: KYC\n  id:           d\n  status:       draft\n  active:       false\n"
              "  created:      -\n  updated:      -\n\nPublished version: v1 (published -)\n");
}

// With --json the decoded record is printed and the command exits 0 even when success is false.
// The empty data object becomes a null flow and published_version, and keys follow the record's
// order rather than the server's. Without --json the null flow makes the command fail.
TEST_F(FlowViewTest, JSONIsTheRecordAndMissingFlowFails) {
    server.on("GET", "/api/v1/ai-call-flows/gone",
              FakeResponse{200, R"({"success": false, "error": "no such flow", "data": {}})"});
    auto r = flow({"view", "gone", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n  \"data\": {\n    \"flow\": null,\n    \"published_version\": null\n  },\n"
              "  \"success\": false,\n  \"error\": \"no such flow\"\n}\n");
    r = flow({"view", "gone"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: flow not found\n");
}

TEST_F(FlowViewTest, IdStaysOneSegment) {
    // The server sees the decoded segment: neither normalised away nor split
    // into a query.
    server.on("GET", "/api/v1/ai-call-flows/../runs?x", FakeResponse{404, "nope"});
    // The id reaches the server unnormalised, and the 404 is reported with its status text and
    // body.
    auto r = flow({"view", "../runs?x"});
    EXPECT_EQ(r.err, "error: api 404 Not Found: nope\n");
    // Zero and two positional arguments are both rejected, naming the count received.
    for (auto args : {std::vector<std::string>{"view"}, {"view", "a", "b"}}) {
        r = flow(args);
        EXPECT_EQ(r.err,
                  "error: accepts 1 arg(s), received " + std::to_string(args.size() - 1) + "\n");
    }
}

} // namespace
} // namespace quon::cmd::flow
