// by-status, distribution, logs and the nodes subcommands: one GET each,
// printed by the generic renderer.
#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;

using FetchTest = CallsTest;

// Each case gives the arguments, the path the request must hit and its query. `logs` always sends
// a limit of 50 unless a positive limit is given, so -1 also falls back to 50.
TEST_F(FetchTest, EachCommandGetsItsPath) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string query;
    } cases[] = {
        {{"by-status"}, "/api/v1/calls/by-status", ""},
        {{"distribution"}, "/api/v1/calls/distribution", ""},
        {{"nodes", "list"}, "/api/v1/calls/asterisk/nodes", ""},
        {{"nodes", "metrics"}, "/api/v1/calls/asterisk/metrics", ""},
        {{"nodes", "stats"}, "/api/v1/calls/stats/by-node", ""},
        {{"logs"}, "/api/v1/calls/logs", "limit=50"},
        {{"logs", "--limit=-1"}, "/api/v1/calls/logs", "limit=50"},
        {{"logs", "--limit=7"}, "/api/v1/calls/logs", "limit=7"},
    };
    // Every path gets the same answer, so one expected rendering serves all cases.
    for (const auto& c : cases)
        server.allow("GET", c.path, [](const quon::testing::RecordedRequest&) {
            return FakeResponse{200, R"({"data": {"answered": 3, "nodes": []}, "success": true})"};
        });
    for (const auto& c : cases) {
        auto r = calls(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().path, c.path);
        EXPECT_EQ(server.requests().back().query, c.query);
        // The generic renderer nests keys by two spaces and aligns the values in one column.
        EXPECT_EQ(r.out, "data:\n"
                         "  answered:                       3\n"
                         "  nodes:                          []\n"
                         "success:                          true\n");
    }
}

TEST_F(FetchTest, JSONAndFailures) {
    server.on("GET", "/api/v1/calls/by-status", FakeResponse{200, R"({"b": 1, "a": [true]})"});
    auto r = calls({"by-status", "--json"});
    // `--json` reprints the body with keys sorted: b came before a in the answer, but a is printed
    // first, with a two-space indent.
    EXPECT_EQ(r.out, "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}\n");

    server.on("GET", "/api/v1/calls/distribution",
              FakeResponse{403, R"({"error": "forbidden", "error_description": "missing scope"})"});
    r = calls({"distribution"});
    EXPECT_EQ(r.exit_code, 1);
    // The error joins the method, path, status, error and error_description, with a dash between
    // the last two.
    EXPECT_EQ(r.err,
              "error: GET /api/v1/calls/distribution: api 403: forbidden \u2014 missing scope\n");
    // Leaf commands such as `nodes list` take no extra arguments.
    r = calls({"nodes", "list", "x"});
    EXPECT_EQ(r.err, "error: unknown command \"x\" for \"quon calls nodes list\"\n");
}

} // namespace
} // namespace quon::cmd::calls
