/*
 * Tests `quon calls list`, which reads one page from /api/v1/calls/paginated. page() wraps call
 * rows and pagination into the backend's success envelope. The tests cover the table and its
 * footer, how the query is built from flags and defaults, the quiet, JSON and jq output modes, how
 * control characters from the server are printed, and the backend failures that end the command.
 */
#include "cmd/calls/list.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;
using quon::testing::ScopedEnv;

// The first row is complete and carries an unknown key. The second has no campaign, duration or
// start time, and its phone_number is a number, so it exercises the dashes and number formatting.
const nlohmann::json kCalls = nlohmann::json::parse(R"([
  {"id": 101, "campaign_id": 42, "status": "answered", "duration": 125,
   "start_time": "2024-03-07T09:05:00Z", "attributes": {"phone_number": "+16502530000"},
   "unknown_key": true},
  {"id": 7, "status": "no-answer",
   "attributes": {"phone_number": 9876543210, "destination_number": "9876543210"}}
])");

std::string page(const nlohmann::json& calls, const nlohmann::json& pagination) {
    return nlohmann::json{{"success", true},
                          {"data", {{"calls", calls}, {"pagination", pagination}}}}
        .dump();
}

// Two rows of 45 on page 1 of 23, with more pages after.
const nlohmann::json kTwoOfMany = {{"total", 45},           {"limit", 2},
                                   {"offset", 0},           {"current_page", 1},
                                   {"total_pages", 23},     {"has_next_page", true},
                                   {"has_prev_page", false}};

using ListTest = CallsTest;

TEST_F(ListTest, TableAndFooter) {
    // TZ is set to UTC so a start time of 09:05Z prints as 09:05.
    ScopedEnv tz("TZ", "UTC");
    server.on("GET", "/api/v1/calls/paginated", FakeResponse{200, page(kCalls, kTwoOfMany)});
    auto r = calls({"list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "ID   PHONE            STATUS     DURATION  CAMPAIGN  STARTED    \n"
              "101  +1 650-253-0000  answered   2m 5s     #42       Mar 7 09:05\n"
              "7    +91 98765 43210  no-answer  \u2014         \u2014         \u2014          \n"
              "\nShowing 2 of 45 (page 1/23)\n"
              "Use --page=2 for more.\n");
    EXPECT_EQ(r.err, "");
}

// A total of 0 drops the footer even when has_next_page is set. When total_pages equals the
// current page, the footer has no hint. An empty page prints only "No calls found.", whatever the
// pagination says. The first two tails begin with the padded last cell of the table.
TEST_F(ListTest, FooterRules) {
    struct Case {
        nlohmann::json calls;
        nlohmann::json pagination;
        std::string tail; // what follows the table, or the whole output
    } cases[] = {
        // No total: no footer at all.
        {kCalls,
         {{"total", 0}, {"has_next_page", true}, {"current_page", 1}},
         "\u2014          \n"},
        // The last page: no hint for more.
        {kCalls,
         {{"total", 2}, {"current_page", 1}, {"total_pages", 1}},
         "\u2014          \n\nShowing 2 of 2 (page 1/1)\n"},
        // Nothing on the page, whatever the pagination says.
        {nlohmann::json::array(), kTwoOfMany, "No calls found.\n"},
    };
    for (const auto& c : cases) {
        FakeResponse answer{200, page(c.calls, c.pagination)};
        server.on("GET", "/api/v1/calls/paginated", answer);
        auto r = calls({"list"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // An empty page is compared as the whole output, and the other cases only by their suffix.
        if (c.calls.empty())
            EXPECT_EQ(r.out, c.tail);
        else
            EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
    }
}

// Parameters are sent sorted by name, and offset is (page - 1) * limit: page 3 with limit 20 gives
// 40. A limit of 0 or less becomes 50, and a page of 0 or less gives offset 0. A campaign of -1
// and an empty phone are left out. The phone is sent as `search` with form encoding, so a space
// becomes + and & becomes %26.
TEST_F(ListTest, QueryIsBuiltSortedWithDefaults) {
    struct Case {
        std::vector<std::string> args;
        std::string query;
    } cases[] = {
        {{}, "limit=50&offset=0"},
        {{"--limit=0", "--page=-3"}, "limit=50&offset=0"},
        {{"--page=3", "--limit=20", "--status=busy"}, "limit=20&offset=40&status=busy"},
        {{"--campaign=42", "--phone=98 76&x", "-L", "5"},
         "campaign_id=42&limit=5&offset=0&search=98+76%26x"},
        {{"--campaign=-1", "--phone="}, "limit=50&offset=0"},
    };
    server.on("GET", "/api/v1/calls/paginated",
              FakeResponse{200, page(nlohmann::json::array(), {})});
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), "list");
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, c.query);
    }
}

TEST_F(ListTest, OutputModes) {
    // Only row 7, with a pagination block of just total and current_page.
    const nlohmann::json one = nlohmann::json::array({kCalls[1]});
    server.on("GET", "/api/v1/calls/paginated",
              FakeResponse{200, page(one, {{"total", 1}, {"current_page", 1}})});
    // The JSON is the decoded response re-encoded. Absent numeric fields come out as 0 and absent
    // booleans as false, and the unknown key is gone. The attributes are passed through with their
    // keys sorted.
    const std::string json = R"({
  "calls": [
    {
      "id": 7,
      "campaign_id": 0,
      "contact_id": 0,
      "attempt_number": 0,
      "status": "no-answer",
      "duration": 0,
      "ringing_duration": 0,
      "cost": 0,
      "is_robot_detected": false,
      "attributes": {
        "destination_number": "9876543210",
        "phone_number": 9876543210
      }
    }
  ],
  "pagination": {
    "total": 1,
    "limit": 0,
    "offset": 0,
    "current_page": 1,
    "total_pages": 0,
    "has_next_page": false,
    "has_prev_page": false
  }
}
)";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"list", "-q"}, "7\n"},
        {{"list", "--json", "--quiet"}, json}, // JSON wins over quiet
        {{"list", "--jq", "  "}, json},        // a blank filter prints plain JSON
    };
    for (const auto& c : cases) {
        auto r = calls(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // An empty filter counts as none.
    auto r = calls({"list", "--jq="});
    EXPECT_TRUE(r.out.starts_with("ID  PHONE")) << r.out;
}

TEST_F(ListTest, ServerTextIsMadeSafeBeforeColour) {
    // A terminal turns on colour for the status column.
    env.set_stdout_tty(true, 200);
    nlohmann::json call = {
        {"id", 1}, {"status", "answered"}, {"attributes", {{"phone_number", "\x1b]0;owned\x07"}}}};
    server.on("GET", "/api/v1/calls/paginated",
              FakeResponse{200, page(nlohmann::json::array({call}), {})});
    auto r = calls({"list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The escape and bell characters in the phone are printed in caret form (^[ and ^G), while the
    // command's own colour for the status is still applied.
    EXPECT_NE(r.out.find("^[]0;owned^G"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\x1b[32manswered\x1b[0m"), std::string::npos) << r.out;
}

TEST_F(ListTest, Failures) {
    struct Case {
        std::string body;
        std::string err;
    } cases[] = {
        {R"({"success": false, "error": "db down"})", "error: backend: db down\n"},
        {R"({"success": false})", "error: backend returned success=false\n"},
        {R"({"success": true, "data": {"calls": [{"id": "x"}]}})",
         "error: apiclient: decode response: json: cannot decode string into integer field "
         "\"data.calls[0].id\"\n"},
    };
    // success=false with an error prints "backend: <error>", and without one a generic message. A
    // string id gives a decode error naming the JSON path. Each ends with exit code 1 and nothing
    // on stdout.
    for (const auto& c : cases) {
        server.on("GET", "/api/v1/calls/paginated", FakeResponse{200, c.body});
        auto r = calls({"list"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // `list` takes flags only.
    auto r = calls({"list", "extra"});
    EXPECT_EQ(r.err, "error: unknown command \"extra\" for \"quon calls list\"\n");
}

} // namespace
} // namespace quon::cmd::calls
