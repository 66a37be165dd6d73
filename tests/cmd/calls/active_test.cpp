/*
 * Tests `quon calls active` through CallsTest, which runs the CLI signed in against a local
 * server. Active calls are shown in a table with no duration column, followed by a count line. An
 * empty list prints a sentence, or `[]` with `--json`.
 */
#include "cmd/calls/active.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;

using ActiveTest = CallsTest;

TEST_F(ActiveTest, TableWithoutDurationAndACount) {
    // The duration of 99 is in the answer but not in the table. The missing start time becomes a
    // dash, and the phone is taken from attributes.original_phone and formatted.
    server.on("GET", "/api/v1/calls/active", FakeResponse{200, R"({"success": true, "data": [
        {"id": 5, "status": "ringing", "campaign_id": 3, "duration": 99,
         "attributes": {"original_phone": "+16502530000"}}]})"});
    auto r = calls({"active"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID  PHONE            STATUS   CAMPAIGN  STARTED\n"
                     "5   +1 650-253-0000  ringing  #3        \u2014      \n"
                     "\n1 active call(s).\n");
}

TEST_F(ActiveTest, EmptyListAndJSON) {
    // The same answer serves both runs: text mode prints a sentence and JSON mode an empty array.
    server.on("GET", "/api/v1/calls/active", FakeResponse{200, R"({"success": true, "data": []})"});
    auto r = calls({"active"});
    EXPECT_EQ(r.out, "No active calls.\n");
    r = calls({"active", "--json"});
    EXPECT_EQ(r.out, "[]\n");
}

} // namespace
} // namespace quon::cmd::calls
