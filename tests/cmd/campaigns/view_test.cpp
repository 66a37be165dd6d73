/*
 * Checks the campaigns view subcommand, which fetches one campaign by id and prints either a
 * labelled sheet or the server's JSON. The sheet tests pin label alignment, number formatting,
 * yes/no booleans, status colour on a terminal, and which optional lines disappear. The JSON tests
 * check that the server's campaign object passes through in its own key order. The last test
 * covers id parsing and request and decode errors.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;

using CampaignsViewTest = CampaignsFixture;

// Ids, database id and rate limits print as plain numbers, while contact and call counts get
// thousands separators; the tab in the name shows as ^I. Webhook URL, Started and Completed lines
// are left out when empty, null or absent. Created and Updated always appear, and a timestamp that
// is not RFC 3339, like yesterday-ish, is printed as sent.
TEST_F(CampaignsViewTest, SheetOmitsEmptyOptionalLines) {
    server.on("GET", "/api/v1/campaigns/7", ok(R"({"success":true,"data":{
        "id":7,"name":"Delivery\tSlots","type":"transactional","status":"completed",
        "database_id":1234,"max_attempts":2,"calls_per_second":15,"max_concurrent_calls":1500,
        "record_calls":true,"detect_robots":false,"webhook_url":"https://hooks.example/x",
        "total_calls":1800,"answered_calls":1520,"failed_calls":80,"total_contacts":1000000,
        "created_at":"2024-01-01T00:00:00Z","updated_at":"yesterday-ish",
        "started_at":"2024-01-02T00:00:00Z","completed_at":"2024-01-03T00:00:00Z"}})"));
    server.on("GET", "/api/v1/campaigns/8",
              ok(R"({"data":{"id":8,"name":"Bare","status":"paused","webhook_url":"",
                 "started_at":null}})"));

    auto r = run({"view", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID:                7\n"
                     "Name:              Delivery^ISlots\n"
                     "Status:            completed\n"
                     "Type:              transactional\n"
                     "Database ID:       1234\n"
                     "Max attempts:      2\n"
                     "Calls per second:  15\n"
                     "Max concurrent:    1500\n"
                     "Record calls:      yes\n"
                     "Detect robots:     no\n"
                     "Webhook URL:       https://hooks.example/x\n"
                     "Total contacts:    1,000,000\n"
                     "Total calls:       1,800\n"
                     "Answered:          1,520\n"
                     "Failed:            80\n"
                     "Created:           2024-01-01T00:00:00Z\n"
                     "Updated:           yesterday-ish\n"
                     "Started:           2024-01-02T00:00:00Z\n"
                     "Completed:         2024-01-03T00:00:00Z\n");

    // On an 80-column terminal the paused status is wrapped in yellow colour codes, and a leading
    // + on the id is accepted.
    env.set_stdout_tty(true, 80);
    r = run({"view", "+8"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID:                8\n"
                     "Name:              Bare\n"
                     "Status:            \x1b[33mpaused\x1b[0m\n"
                     "Type:              \n"
                     "Database ID:       0\n"
                     "Max attempts:      0\n"
                     "Calls per second:  0\n"
                     "Max concurrent:    0\n"
                     "Record calls:      no\n"
                     "Detect robots:     no\n"
                     "Total contacts:    0\n"
                     "Total calls:       0\n"
                     "Answered:          0\n"
                     "Failed:            0\n"
                     "Created:           \n"
                     "Updated:           \n");
}

TEST_F(CampaignsViewTest, JSONKeepsTheServersCampaignAsSent) {
    server.on("GET", "/api/v1/campaigns/5",
              ok(R"({"data":{"zeta":1,"id":9007199254740993,"alpha":{"b":[true,null],"a":0.5},
                 "name":"a&b"},"extra":"dropped","success":true})"));
    const std::string want = R"({
  "success": true,
  "data": {
    "zeta": 1,
    "id": 9007199254740993,
    "alpha": {
      "b": [
        true,
        null
      ],
      "a": 0.5
    },
    "name": "a\u0026b"
  }
}
)";
    // A --jq of only a space behaves like --json.
    for (const char* flag : {"--json", "-J", "--jq= "}) {
        auto r = run({"view", "5", flag});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, want) << flag;
    }
    // keys_unsorted yields zeta first, which shows that the server's order reaches jq.
    auto r = run({"view", "5", "--jq", ".data | keys_unsorted | first"});
    EXPECT_EQ(r.out, "\"zeta\"\n");
}

// Ids 0 and -3 pass the local check and are requested; -3 needs -- so it is not read as a flag.
TEST_F(CampaignsViewTest, IdsAndFailures) {
    server.on("GET", "/api/v1/campaigns/0",
              FakeResponse{404, R"({"success":false,"error":"campaign not found"})"});
    server.on("GET", "/api/v1/campaigns/-3", ok(R"({"data":{"id":"x"}})"));

    // Non-integers and the 20-digit value are refused before any request. A string id in the
    // response fails decoding, with the field named. Every failure leaves stdout empty.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"view", "abc"}, "error: invalid campaign id \"abc\"\n"},
        {{"view", "1.5"}, "error: invalid campaign id \"1.5\"\n"},
        {{"view", "99999999999999999999"}, "error: invalid campaign id \"99999999999999999999\"\n"},
        {{"view"}, "error: accepts 1 arg(s), received 0\n"},
        {{"view", "1", "2"}, "error: accepts 1 arg(s), received 2\n"},
        {{"view", "0"}, "error: api 404: campaign not found\n"},
        {{"view", "--", "-3"},
         "error: decode campaign: json: cannot decode string into integer field \"id\"\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace quon::cmd::campaigns
