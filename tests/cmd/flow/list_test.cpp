/*
 * Checks flow list: the table on a terminal, --quiet id lines, --limit trimming, --json with known
 * members only, the empty table and API errors passed through. The shared answer mixes a long id
 * and name, an active published flow, and a draft with control characters and missing or
 * unparsable fields. Together they exercise each cell rule.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;

using FlowListTest = FlowTest;

// Taken once, so the answer and an expected text hold the same second.
const std::string kUpdatedAt = RFC3339Ago(3h + 5min);

// kUpdatedAt is spliced into the answer, so the first flow's age is a known 3 hours 5 minutes.
std::string flowsAnswer() {
    return R"({"success": true, "data": [
      {"id": "flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47", "name": "Loan Eligibility Check",
       "status": "published", "is_active": true, "current_version": 3, "updated_at": ")" +
           kUpdatedAt + R"(", "created_at": "2024-01-01", "extra": 1},
      {"id": "flw_2", "name": "A name that is far longer than thirty-two characters",
       "status": "published", "is_active": false, "current_version": 2, "updated_at": "2024-01-01 00:00:00"},
      {"id": "x\u001b[2Jy", "name": "Draft\nflow", "status": "draft", "updated_at": "bad"}]})";
}

TEST_F(FlowListTest, TableOnATerminal) {
    server.on("GET", "/api/v1/ai-call-flows", FakeResponse{200, flowsAnswer()});
    // A 40-column terminal still gets full-width columns; the terminal only turns colour on.
    env.set_stdout_tty(true, 40); // the table is never narrowed
    auto r = flow({"list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string green = "\x1b[32mpublished\x1b[0m", yellow = "\x1b[33mdraft\x1b[0m";
    // The id column is cut to 12 characters and the name to 32, each ending in an ellipsis.
    // is_active appends (active), and the status then stays uncoloured because colouring matches
    // whole words only. Control bytes show in caret form (ESC as ^[, newline as ^J), and a missing
    // version or an unparsable updated_at prints a dash.
    EXPECT_EQ(r.out, "ID            NAME                              STATUS              VERSION  "
                     "UPDATED    \n"
                     "flw_7c1e2a9…  Loan Eligibility Check            published (active)  v3       "
                     "3 hours ago\n"
                     "flw_2         A name that is far longer than …  " +
                         green +
                         "           v2       2 years ago\n"
                         "x^[[2Jy       Draft^Jflow                       " +
                         yellow + "               -        -          \n");
    EXPECT_EQ(r.err, "");
    // target() includes any query, so this checks that list sends none.
    EXPECT_EQ(server.requests().front().target(), "/api/v1/ai-call-flows");
}

TEST_F(FlowListTest, LimitQuietAndJSON) {
    server.on("GET", "/api/v1/ai-call-flows", FakeResponse{200, flowsAnswer()});
    auto r = flow({"list", "-q", "--limit", "2"});
    EXPECT_EQ(r.out, "flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47\nflw_2\n");
    // Zero, a negative limit, or a limit at or above the row count all keep all three flows.
    for (auto limit : {"0", "-1", "3", "9"}) {
        r = flow({"list", "--quiet", "--limit", limit});
        EXPECT_EQ(r.out, "flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47\nflw_2\nx^[[2Jy\n") << limit;
    }

    // --json wins over --quiet and prints only the kept flows' known members.
    r = flow({"list", "--json", "-q", "--limit=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"data\": [\n    {\n"
                     "      \"id\": \"flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47\",\n"
                     "      \"name\": \"Loan Eligibility Check\",\n"
                     "      \"status\": \"published\",\n"
                     "      \"is_active\": true,\n"
                     "      \"current_version\": 3,\n"
                     "      \"updated_at\": \"" +
                         kUpdatedAt +
                         "\",\n"
                         "      \"created_at\": \"2024-01-01\"\n"
                         "    }\n  ]\n}\n");
}

TEST_F(FlowListTest, EmptyListPrintsTheHeaderAndErrorsPassThrough) {
    int calls = 0;
    server.on("GET", "/api/v1/ai-call-flows", [&](const auto&) {
        return ++calls == 1 ? FakeResponse{200, R"({"success": true, "data": []})"}
                            : FakeResponse{503, R"({"error": "maintenance"})"};
    });
    auto r = flow({"list"});
    // With no rows the header still prints, padded only to its titles and without trailing spaces.
    EXPECT_EQ(r.out, "ID  NAME  STATUS  VERSION  UPDATED\n");
    r = flow({"list"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: api 503: maintenance\n");
    // list takes no arguments, and an extra word is reported as an unknown subcommand.
    r = flow({"list", "extra"});
    EXPECT_EQ(r.err, "error: unknown command \"extra\" for \"quon flow list\"\n");
}

} // namespace
} // namespace quon::cmd::flow
