/*
 * Covers `calls stats`: the query string built from the date flags, the plain key and value
 * listing of whatever the backend returns, and the empty, JSON and failure cases. Each case checks
 * the request the server last recorded as well as the printed text.
 */
#include "cmd/calls/stats.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;

using CallsStatsTest = CallsTest;

TEST_F(CallsStatsTest, KeysInDefaultTextFormAndTheRange) {
    // Values of several JSON types, plus a key holding an ESC byte, show how each kind is rendered
    // as text.
    server.on("GET", "/api/v1/calls/stats", FakeResponse{200, R"({"success": true, "data": {
        "total_calls": 1000000, "answer_rate": 0.5, "by_status": {"busy": 2, "answered": 1},
        "top": ["a", null], "label\u001b[2J": true}})"});
    // Query parameters come out as from and then to, whatever order the flags were given in, and
    // are left out when unset.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"stats"}, ""},
        {{"stats", "--to=2024-03-31"}, "to=2024-03-31"},
        {{"stats", "--to=2024-03-31", "--from=2024-03-01"}, "from=2024-03-01&to=2024-03-31"},
    };
    for (const auto& [args, query] : cases) {
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto req = server.requests().back();
        EXPECT_EQ(req.query, query);
        std::string range;
        // The range line appears only when a bound is set, and a missing bound shows as the dash.
        if (args.size() == 2) range = "  Range: \u2014 \u2192 2024-03-31\n";
        if (args.size() == 3) range = "  Range: 2024-03-01 \u2192 2024-03-31\n";
        // Keys are listed alphabetically and padded to one column. Map entries are sorted, null
        // shows as <nil>, the key's ESC byte is shown as ^[, and the million is printed in
        // exponent form.
        EXPECT_EQ(r.out, "Call statistics\n" + range +
                             "  answer_rate:           0.5\n"
                             "  by_status:             map[answered:1 busy:2]\n"
                             "  label^[[2J:            true\n"
                             "  top:                   [a <nil>]\n"
                             "  total_calls:           1e+06\n");
    }
}

TEST_F(CallsStatsTest, NoDataJSONAndFailure) {
    server.on("GET", "/api/v1/calls/stats", FakeResponse{200, R"({"success": true, "data": {}})"});
    auto r = calls({"stats"});
    // An empty data object prints a placeholder instead of rows.
    EXPECT_EQ(r.out, "Call statistics\n  (no data)\n");
    server.on("GET", "/api/v1/calls/stats",
              FakeResponse{200, R"({"success": true, "data": {"b": 1, "a": 2}})"});
    r = calls({"stats", "-J"});
    // -J prints the data object with its keys sorted.
    EXPECT_EQ(r.out, "{\n  \"a\": 2,\n  \"b\": 1\n}\n");
    server.on("GET", "/api/v1/calls/stats", FakeResponse{200, R"({"success": false})"});
    r = calls({"stats"});
    // success=false with no error field gets a generic message.
    EXPECT_EQ(r.err, "error: backend returned success=false\n");
}

} // namespace
} // namespace quon::cmd::calls
