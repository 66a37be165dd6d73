/*
 * Tests `campaigns create` end to end against the fake server. A body is built either from flags,
 * after validation in a fixed order, or from a --from file sent almost as written. --paused adds
 * "status":"paused" to the body and, once the server returns an id, sends a separate pause
 * request. The tests also cover the stderr preview under --verbose or --debug, the confirmation
 * prompt that -y skips, and how success, partial success and failure are printed.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;

using CreateTest = CampaignsFixture;

// Canned success answer naming campaign 42, the id that later pause routes and success lines refer
// to.
constexpr const char* kCreated =
    R"({"message":"Campaign created","data":{"name":"Spring","id":42,"status":"active"},"success":true})";

// What the command sends when only --name and --type are given: one call per second, three
// attempts, a success_criteria block, and Monday to Friday 09:00-18:00 in Asia/Kolkata, with keys
// sorted at every level.
const std::string kDefaultBody =
    R"({"calls_per_second":1,"max_attempts":3,"name":"Spring","success_criteria":{"min_duration":0,"require_dtmf":false},)"
    R"("type":"promotion","working_hours":{"days":["Monday","Tuesday","Wednesday","Thursday","Friday"],)"
    R"("end_time":"18:00","start_time":"09:00","timezone":"Asia/Kolkata"}})";

// Checks stop at the first failure in a fixed order: name, type, max-attempts, calls-per-second,
// start-time, end-time, weekdays. Each case also sets a later flag to a bad value to prove the
// earlier check wins. A whitespace-only name counts as missing and --type must match exactly. The
// --from cases fail on reading, on a non-object, and on null combined with --paused.
TEST_F(CreateTest, ValidationOrderAndMessages) {
    const std::string missing = dir.str() + "/missing.json";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "--name is required (or use --from FILE)"},
        {{"--name", " \t", "--type", "bogus"}, "--name is required (or use --from FILE)"},
        {{"--name", "x", "--max-attempts", "0"}, "--type is required (or use --from FILE)"},
        {{"--name", "x", "--type", "Promotion", "--max-attempts", "0"},
         "invalid --type \"Promotion\"; expected one of: promotion, transactional, operator"},
        {{"--name", "x", "--type", "promotion ", "--max-attempts", "0"},
         "invalid --type \"promotion \"; expected one of: promotion, transactional, operator"},
        {{"--name", "x", "--type", "operator", "--max-attempts", "0", "--calls-per-second", "0"},
         "--max-attempts must be 1-10, got 0"},
        {{"--name", "x", "--type", "operator", "--max-attempts", "11"},
         "--max-attempts must be 1-10, got 11"},
        {{"--name", "x", "--type", "operator", "--calls-per-second", "101", "--start-time", "x"},
         "--calls-per-second must be 1-100, got 101"},
        {{"--name", "x", "--type", "operator", "--start-time", "24:00", "--end-time", "x"},
         "--start-time must be HH:MM (24h), got \"24:00\""},
        {{"--name", "x", "--type", "operator", "--end-time", "9:00", "--weekdays", ",,"},
         "--end-time must be HH:MM (24h), got \"9:00\""},
        {{"--name", "x", "--type", "operator", "--weekdays", ", ,"},
         "--weekdays must list at least one day"},
        {{"--name", "x", "--type", "operator", "--weekdays", "  "}, "--weekdays must not be empty"},
        {{"--name", "x", "--type", "operator", "--weekdays", "mon, Monday"},
         "invalid weekday \" Monday\" (valid: mon,tue,wed,thu,fri,sat,sun)"},
        {{"--from", missing, "--name", ""},
         "read --from file: open " + missing + ": no such file or directory"},
        {{"--from", file("list.json", "[1]")},
         "parse --from JSON: json: cannot decode array into object"},
        {{"--from", file("null.json", "null"), "--paused"},
         "--from file \"" + dir.str() + "/null.json\" holds null; --paused needs a JSON object"},
    };
    // The cases omit the subcommand, so it is prepended here.
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), "create");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 1) << c.err;
        EXPECT_EQ(r.err, "error: " + c.err + "\n");
    }
    // Only the prefix of a syntax error is fixed; the rest comes from the JSON parser.
    auto r = run({"create", "--from", file("bad.json", "{\"a\":}")});
    EXPECT_EQ(r.err.rfind("error: parse --from JSON: invalid JSON: ", 0), 0u) << r.err;
    // The bounds themselves pass.
    for (auto [attempts, cps, start, end] :
         {std::tuple{"1", "100", "23:59", "00:00"}, std::tuple{"10", "1", "00:00", "23:59"}}) {
        // Runs over the inclusive bounds of each range; the first pass also shows an end time
        // earlier than the start time is accepted.
        server.on("POST", "/api/v1/campaigns", ok(kCreated));
        r = run({"create", "--name", "x", "--type", "operator", "--max-attempts", attempts,
                 "--calls-per-second", cps, "--start-time", start, "--end-time", end, "-y"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

// -y skips the prompt, the success line goes to stdout with stderr empty, and the body is JSON
// with sorted keys.
TEST_F(CreateTest, BodyFromFlagsHasSortedKeys) {
    server.on("POST", "/api/v1/campaigns", ok(kCreated));
    auto r = run({"create", "--name", "Spring", "--type", "promotion", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Campaign #42 created (\"Spring\")\n");
    EXPECT_EQ(r.err, "");
    auto req = server.requests().back();
    EXPECT_EQ(req.body, kDefaultBody);
    EXPECT_EQ(req.header("Content-Type"), "application/json");

    // The name is sent untrimmed and repeated weekdays are dropped regardless of case. The
    // database id goes as a number while script and agent ids stay strings, < in the description
    // is escaped, and the timezone is passed on as given.
    r = run({"create",
             "--name",
             " Spring ",
             "--type",
             "operator",
             "--weekdays",
             "Sat, sun,SAT",
             "--database",
             "7",
             "--script",
             "s-1",
             "--agent",
             "agent_9",
             "--description",
             "<d>",
             "--timezone",
             "Not/AZone",
             "--max-attempts",
             "10",
             "--calls-per-second",
             "100",
             "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(
        server.requests().back().body,
        R"({"ai_agent_id":"agent_9","ai_script_id":"s-1","calls_per_second":100,)"
        R"("database_id":7,"description":"\u003cd\u003e","max_attempts":10,"name":" Spring ",)"
        R"("success_criteria":{"min_duration":0,"require_dtmf":false},"type":"operator",)"
        R"("working_hours":{"days":["Saturday","Sunday"],"end_time":"18:00",)"
        R"("start_time":"09:00","timezone":"Not/AZone"}})");
}

// With --from every body flag is ignored, even invalid ones like --type bogus and --max-attempts
// 99. Number spellings too precise for a double survive, the escaped top-level status is replaced
// by "status":"paused" at the end, and the nested status is kept; id 77 then gets its own pause
// request and line.
TEST_F(CreateTest, FromFileIsSentAsWrittenAndPausedAfterwards) {
    const std::string path = file("body.json", R"( {
        "id": 9007199254740993, "ratio": 0.10000000000000000001, "huge": 123456789012345678901234,
        "st\u0061tus": "active", "nested": {"status": 1}, "name": "x"
    } )");
    server.on("POST", "/api/v1/campaigns", ok(R"({"data":{"id":77,"name":"From \"file\""}})"));
    server.on("POST", "/api/v1/campaigns/77/pause", ok(R"({"success":true})"));
    auto r = run({"create", "--from", path, "--name", "ignored", "--type", "bogus",
                  "--max-attempts", "99", "--paused", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(
        server.requests("POST", "/api/v1/campaigns").at(0).body,
        R"({"id":9007199254740993,"ratio":0.10000000000000000001,)"
        R"("huge":123456789012345678901234,"nested":{"status":1},"name":"x","status":"paused"})");
    // Quotes inside the returned name are escaped in the success line.
    EXPECT_EQ(r.out, "✓ Campaign #77 created (\"From \\\"file\\\"\")\n"
                     "✓ Campaign #77 paused\n");
}

// With --json the server's answer is printed in place of the success lines and nothing else
// appears, while the sent body still carries the paused status; --verbose prints no preview in
// this mode.
TEST_F(CreateTest, JSONOutputPrintsTheAnswerAndSkipsThePause) {
    server.on("POST", "/api/v1/campaigns", ok(kCreated));
    auto r =
        run({"create", "--from", file("b.json", "{}"), "--paused", "--json", "--verbose", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().at(0).body, R"({"status":"paused"})");
    EXPECT_EQ(r.out, R"({
  "data": {
    "name": "Spring",
    "id": 42,
    "status": "active"
  },
  "success": true,
  "message": "Campaign created"
}
)");
    EXPECT_EQ(r.err, "");
}

// The preview shows the final body, paused status included, indented but with the file's key order
// and number spellings such as 1.50 kept.
TEST_F(CreateTest, PreviewWithVerboseOrDebug) {
    server.on("POST", "/api/v1/campaigns", ok(kCreated));
    server.on("POST", "/api/v1/campaigns/42/pause", ok("{}"));
    const std::string preview = "About to create campaign with body:\n"
                                "{\n"
                                "  \"b\": [\n"
                                "    1.50,\n"
                                "    {}\n"
                                "  ],\n"
                                "  \"a\": \"x\",\n"
                                "  \"status\": \"paused\"\n"
                                "}\n";
    const std::string path = file("p.json", R"({"b":[1.50,{}],"a":"x"})");
    // -v is the short form of --verbose and gives the same preview.
    for (const char* flag : {"--verbose", "-v"}) {
        auto r = run({"create", "--from", path, "--paused", flag, "-y"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, preview) << flag;
    }
    // --debug adds the HTTP debug log after the preview.
    auto r = run({"create", "--from", path, "--paused", "--debug", "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with(preview + "* POST " + server.url() + "/api/v1/campaigns\n"))
        << r.err;
}

// Without -y the command asks on stderr. A stdin that is not a terminal is an error, "n" aborts
// with exit 0 and empty stdout, and input ending early is an error. None of these sends a request,
// and " YES " is trimmed and matched case-insensitively.
TEST_F(CreateTest, Confirmation) {
    server.on("POST", "/api/v1/campaigns", ok(kCreated));
    const std::vector<std::string> args{"create", "--name", "Spring", "--type", "promotion"};

    auto r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");

    env.set_stdin("n\n", true);
    r = run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Continue? [y/N]: Aborted.\n");
    EXPECT_EQ(r.out, "");

    env.set_stdin("", true);
    r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Continue? [y/N]: error: confirm: read confirmation: EOF\n");
    EXPECT_TRUE(server.requests().empty());

    env.set_stdin(" YES \n", true);
    r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Campaign #42 created (\"Spring\")\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

// The handler answers differently on each call. Successive runs see id 0, taken as no id, then a
// data field that is not an object, then a real id, then a 400; 201 counts as success.
TEST_F(CreateTest, SuccessLinesAndFailures) {
    int calls = 0;
    server.on("POST", "/api/v1/campaigns", [&](const RecordedRequest&) {
        switch (++calls) {
        case 1:
            return FakeResponse{201, R"({"data":{"id":0,"name":"x"}})"};
        case 2:
            return FakeResponse{201, R"({"data":"not an object"})"};
        case 3:
            return FakeResponse{201, R"({"data":{"id":5,"name":"Five"}})"};
        default:
            return FakeResponse{400, R"({"success":false,"error":"name taken"})"};
        }
    });
    server.on("POST", "/api/v1/campaigns/5/pause",
              FakeResponse{409, R"({"error":"conflict","error_description":"already paused"})"});
    const std::vector<std::string> args{"create",    "--name",   "x",  "--type",
                                        "promotion", "--paused", "-y", "--no-color"};
    // Without a usable id only the generic line prints and no pause line follows; for id 5 the
    // failed pause becomes a warning on a second line and the exit code stays 0.
    std::string want[] = {
        "✓ Campaign created\n",
        "✓ Campaign created\n",
        "✓ Campaign #5 created (\"Five\")\n"
        "✓ Campaign #5 created (warning: failed to pause: api 409: conflict — already paused)\n",
    };
    for (const auto& w : want) {
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, w);
    }
    // The fourth answer is a failure, reported with the server's error text and exit 1.
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: create campaign: api 400: name taken\n");
}

// On a terminal the check mark is wrapped in green escape codes; the other tests get plain output,
// one of them through --no-color.
TEST_F(CreateTest, ColouredCheckMark) {
    server.on("POST", "/api/v1/campaigns", ok(kCreated));
    env.set_stdout_tty(true, 80);
    auto r = run({"create", "--name", "Spring", "--type", "promotion", "-y"});
    EXPECT_EQ(r.out, "\x1b[32m✓\x1b[0m Campaign #42 created (\"Spring\")\n");
}

} // namespace
} // namespace quon::cmd::campaigns
