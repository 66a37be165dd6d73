/*
 * Drives the campaigns update subcommand against a fake server that serves the current campaign on
 * GET and accepts the change on PUT. The command checks its arguments, fetches the campaign, and
 * prints a diff of proposed changes to stderr. It then asks for confirmation unless -y is given,
 * and finally sends only the requested fields. The tests pin the validation messages, the exact
 * PUT body built from flags or from a --from file, how the diff compares and aligns values, and
 * how declined prompts and failed requests are reported.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;

using UpdateTest = CampaignsFixture;

// Current campaign served by GET; its values decide which proposed fields count as changes in the
// diff.
constexpr const char* kCurrent = R"({"success":true,"data":{
    "id":5,"name":"Old","max_attempts":3,"database_id":5,"record_calls":true,"ratio":2.0,
    "working_hours":{"timezone":"UTC","start_time":"09:00","end_time":"18:00","days":["Monday"]}}})";

// No route is registered here, so each message comes from the argument checks alone. When several
// flags are wrong, --type is reported before --max-attempts, and --max-attempts before
// --calls-per-second. From --from, an empty object or null counts as no fields, while a JSON
// string is a parse error. +0 is refused like 0.
TEST_F(UpdateTest, RefusedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"0", "--name", "x"}, "campaign id must be a positive integer, got \"0\""},
        {{"x", "--name", "x"}, "campaign id must be a positive integer, got \"x\""},
        {{"+0"}, "campaign id must be a positive integer, got \"+0\""},
        {{"5"}, "no fields to update; provide at least one --flag (or use --from FILE)"},
        {{"5", "--from", file("empty.json", " {} ")},
         "no fields to update; provide at least one --flag (or use --from FILE)"},
        {{"5", "--from", file("null.json", "null")},
         "no fields to update; provide at least one --flag (or use --from FILE)"},
        {{"5", "--from", file("str.json", "\"x\"")},
         "parse --from JSON: json: cannot decode string into object"},
        {{"5", "--type", ""}, "invalid --type \"\""},
        {{"5", "--name", "n", "--type", "bogus", "--max-attempts", "0"},
         "invalid --type \"bogus\""},
        {{"5", "--max-attempts", "0", "--calls-per-second", "0"},
         "--max-attempts must be 1-10, got 0"},
        {{"5", "--calls-per-second", "101"}, "--calls-per-second must be 1-100, got 101"},
        {{"5", "--weekdays", " ", "--database", "1"}, "--weekdays must not be empty"},
        {{"5", "--weekdays", "mon,funday"}, "invalid weekday \"funday\""},
        {{"5", "6"}, "accepts 1 arg(s), received 2"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), "update");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 1) << c.err;
        EXPECT_EQ(r.err, "error: " + c.err + "\n");
    }
}

// Every given flag is sent even when empty or zero, and keys are sorted. An empty --weekdays
// leaves days out, which can leave working_hours as an empty object, whereas a blank " " is
// refused above. Weekdays are trimmed, matched case-insensitively, expanded to full names and
// deduplicated in first-seen order, so " MON , fri,mon" becomes Monday, Friday. Time and timezone
// text is passed through unchecked.
TEST_F(UpdateTest, SendsExactlyTheGivenFlags) {
    server.on("GET", "/api/v1/campaigns/5", ok(kCurrent));
    server.on("PUT", "/api/v1/campaigns/5", ok(R"({"success":true,"data":{"id":5}})"));
    struct Case {
        std::vector<std::string> args;
        std::string body;
    } cases[] = {
        {{"--name", "", "--weekdays", "", "--start-time", "9am", "--database", "0"},
         R"({"database_id":0,"name":"","working_hours":{"start_time":"9am"}})"},
        {{"--weekdays", ""}, R"({"working_hours":{}})"},
        {{"--end-time", "x", "--timezone", "Mars/Base", "--weekdays", " MON , fri,mon"},
         R"({"working_hours":{"days":["Monday","Friday"],"end_time":"x","timezone":"Mars/Base"}})"},
        {{"--script", "", "--agent", "ag", "--type", "transactional", "--calls-per-second", "100",
          "--max-attempts", "10"},
         R"({"ai_agent_id":"ag","ai_script_id":"","calls_per_second":100,"max_attempts":10,)"
         R"("type":"transactional"})"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // -y skips the prompt, so the PUT goes out without reading stdin.
        args.insert(args.begin(), {"update", "5"});
        args.push_back("-y");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().body, c.body);
        EXPECT_EQ(r.out, "✓ Campaign #5 updated\n");
    }
}

// Diff rows are sorted by key, and the key column is as wide as the longest key, ai_agent_id.
// --max-attempts 4 matches the current 4, so it gets no row, and the empty current type prints as
// —.
TEST_F(UpdateTest, DiffWidthsCountCharacters) {
    server.on("GET", "/api/v1/campaigns/5",
              ok(R"({"data":{"name":"é","type":"","max_attempts":4}})"));
    server.on("PUT", "/api/v1/campaigns/5", ok("{}"));
    auto r = run({"update", "5", "--name", "x", "--type", "operator", "--agent", "a",
                  "--description", "", "--max-attempts", "4", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Widths are byte counts ("—" is 3) filled with characters; an empty
    // proposal for an absent key is no change.
    EXPECT_EQ(r.err, "Proposed changes:\n"
                     "  ai_agent_id  —    →  a\n"
                     "  name         é    →  x\n"
                     "  type         —    →  operator\n");
}

// With --from, the file's object replaces the flags, so --name ignored is neither sent nor diffed.
// The body keeps the file's key order and number spelling, 3.0 and 1e-7 included, and the id above
// 2^53 is not rounded. In the diff, 1e-7 is written in plain decimal as 0.0000001.
TEST_F(UpdateTest, FromFileNumbersAreSentExactlyAndComparedAsValues) {
    server.on("GET", "/api/v1/campaigns/5", ok(kCurrent));
    server.on("PUT", "/api/v1/campaigns/5", ok("{}"));
    auto r =
        run({"update", "5", "--from",
             file("u.json", R"({"max_attempts": 3.0, "ratio": 2, "database_id": 9007199254740993,
                      "weight": 1e-7, "record_calls": "true"})"),
             "--name", "ignored", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests("PUT", "/api/v1/campaigns/5").at(0).body,
              R"({"max_attempts":3.0,"ratio":2,"database_id":9007199254740993,"weight":1e-7,)"
              R"("record_calls":"true"})");
    // 3.0 against 3, 2 against 2.0 and "true" against true are no change.
    EXPECT_EQ(r.err, "Proposed changes:\n"
                     "  database_id  5    →  9007199254740993\n"
                     "  weight       —    →  0.0000001\n");
}

// Setting --max-attempts to the current 3 leaves nothing to change. The prompt is still shown, and
// after y from a terminal stdin the PUT is still sent.
TEST_F(UpdateTest, NoEffectiveChangesStillAsksAndSends) {
    server.on("GET", "/api/v1/campaigns/5", ok(kCurrent));
    server.on("PUT", "/api/v1/campaigns/5", ok(R"({"success":true,"b":1,"a":[2]})"));
    // The second argument marks stdin as a terminal, which the prompt requires.
    env.set_stdin("y\n", true);
    auto r = run({"update", "5", "--max-attempts", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "No effective changes.\n"
                     "Update campaign #5 with the changes above? [y/N]: ");
    EXPECT_EQ(r.out, "✓ Campaign #5 updated\n");

    // --json prints no diff and the answer with sorted keys, but still asks.
    r = run({"update", "5", "--max-attempts", "3", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "Update campaign #5 with the changes above? [y/N]: ");
    // The PUT answer is re-sorted (a, b, success) and its array elements go on their own indented
    // lines.
    EXPECT_EQ(r.out, "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1,\n  \"success\": true\n}\n");
}

// The answer no aborts with exit code 0 and Aborted. printed right after the prompt.
TEST_F(UpdateTest, DeclinedOrImpossibleConfirmationSendsNothing) {
    server.on("GET", "/api/v1/campaigns/5", ok(kCurrent));
    env.set_stdin("no\n", true);
    auto r = run({"update", "5", "--name", "New"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Proposed changes:\n"
                     "  name  Old  →  New\n"
                     "Update campaign #5 with the changes above? [y/N]: Aborted.\n");
    // Even a y answer is refused when stdin is not a terminal, and the error points to -y.
    env.set_stdin("y\n", false);
    r = run({"update", "5", "--name", "New"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("error: stdin is not a terminal; pass -y to skip confirmation\n"));
    // Neither run reached the PUT route.
    EXPECT_TRUE(server.requests("PUT", "/api/v1/campaigns/5").empty());
}

// Fetch failures are prefixed with the campaign number, and PUT failures with update campaign. A
// JSON error body gives api 404: followed by its error field. The plain-text 422 body gives the
// status reason phrase and the body with its newline trimmed. A null data object counts as an
// empty campaign, so the current type shows as —.
TEST_F(UpdateTest, RequestFailuresCarryTheirPrefix) {
    server.on("GET", "/api/v1/campaigns/404",
              FakeResponse{404, R"({"success":false,"error":"campaign not found"})"});
    server.on("GET", "/api/v1/campaigns/6", ok(R"({"data":null})"));
    server.on("PUT", "/api/v1/campaigns/6", FakeResponse{422, "type locked\n"});
    auto r = run({"update", "404", "--name", "x", "-y"});
    EXPECT_EQ(r.err, "error: fetch campaign #404: api 404: campaign not found\n");
    r = run({"update", "6", "--type", "transactional", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Proposed changes:\n"
                     "  type  —    →  transactional\n"
                     "error: update campaign: api 422 Unprocessable Entity: type locked\n");
}

} // namespace
} // namespace quon::cmd::campaigns
