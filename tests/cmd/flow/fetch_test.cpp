/*
 * Checks the read-only flow reports. Each subcommand must GET its own path and print the answer as
 * a generic indented tree, or as JSON with -J. Wrong argument counts must be rejected with the
 * shared arity messages.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using quon::testing::FakeResponse;

using FlowFetchTest = FlowTest;

// versions takes an optional version number as a second path segment. segments is the only report
// that adds a query: it defaults to limit=50 and passes a negative limit through unchanged.
TEST_F(FlowFetchTest, EachReportGetsItsPath) {
    struct Case {
        std::vector<std::string> args;
        std::string path, query;
    } cases[] = {
        {{"versions", "F"}, "/api/v1/ai-call-flows/F/versions", ""},
        {{"versions", "F", "2"}, "/api/v1/ai-call-flows/F/versions/2", ""},
        {{"recordings", "F"}, "/api/v1/ai-call-flows/F/recordings", ""},
        {{"run-recordings", "R"}, "/api/v1/ai-call-flows/runs/R/recordings", ""},
        {{"deliveries", "F"}, "/api/v1/ai-call-flows/F/deliveries", ""},
        {{"run-deliveries", "R"}, "/api/v1/ai-call-flows/runs/R/deliveries", ""},
        {{"sankey", "F"}, "/api/v1/ai-call-flows/F/sankey", ""},
        {{"segments"}, "/api/v1/ai-call-flows/segments", "limit=50"},
        {{"segments", "--limit", "-1"}, "/api/v1/ai-call-flows/segments", "limit=-1"},
        {{"ai-calls"}, "/api/v1/ai-call-flows/ai-calls", ""},
    };
    // Every path is registered before any run, so each case finds its handler whatever order the
    // cases run in.
    for (const auto& c : cases)
        server.allow("GET", c.path, [](const auto&) {
            return FakeResponse{200, R"({"data": [{"id": 1}], "success": true})"};
        });
    for (const auto& c : cases) {
        auto r = flow(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.path << ": " << r.err;
        EXPECT_EQ(server.requests().back().path, c.path);
        EXPECT_EQ(server.requests().back().query, c.query);
        // The tree output counts array items, lists each one by index, and pads keys to a shared
        // column.
        EXPECT_EQ(r.out, "data: (1 items)\n  [0]\n    id:                           1\n"
                         "success:                          true\n");
    }
}

TEST_F(FlowFetchTest, JSONAndArgumentRules) {
    server.on("GET", "/api/v1/ai-call-flows/F/sankey",
              FakeResponse{200, R"({"links": [{"from": "n1", "to": "n2", "value": 3}]})"});
    // -J prints the answer as indented JSON instead of the tree.
    auto r = flow({"sankey", "F", "-J"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"links\": [\n    {\n      \"from\": \"n1\",\n      \"to\": \"n2\",\n"
                     "      \"value\": 3\n    }\n  ]\n}\n");

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"versions"}, "error: accepts between 1 and 2 arg(s), received 0\n"},
        {{"versions", "a", "b", "c"}, "error: accepts between 1 and 2 arg(s), received 3\n"},
        {{"sankey"}, "error: accepts 1 arg(s), received 0\n"},
        {{"run-deliveries", "a", "b"}, "error: accepts 1 arg(s), received 2\n"},
        {{"segments", "x"}, "error: unknown command \"x\" for \"quon flow segments\"\n"},
        {{"ai-calls", "x"}, "error: unknown command \"x\" for \"quon flow ai-calls\"\n"},
    };
    // versions accepts one or two arguments, and sankey and run-deliveries accept exactly one.
    // segments and ai-calls accept none and treat an extra word as an unknown subcommand.
    for (const auto& c : cases)
        EXPECT_EQ(flow(c.args).err, c.err);
}

} // namespace
} // namespace quon::cmd::flow
