/*
 * Tests the campaign lifecycle verbs start, pause, resume, stop and delete, plus the queue clear
 * placeholder. Each verb POSTs to its route, while delete sends DELETE after a GET lookup used in
 * its prompt. Every verb here except start asks for confirmation unless given -y or --yes, and a
 * malformed id or argument count fails before any prompt. The tests also pin --json and --jq
 * output, error lines built from server answers, and the hint given when an active campaign cannot
 * be deleted.
 */
#include <gtest/gtest.h>

#include "cmd/campaigns/campaigns_fixture.hpp"

namespace quon::cmd::campaigns {
namespace {

using quon::testing::FakeResponse;

using LifecycleTest = CampaignsFixture;

// One confirming verb with the prompt it writes to stderr and the past-tense word of its success
// line.
struct Member {
    std::string verb;
    std::string prompt;
    std::string done;
};

// Campaign 7 throughout; start is absent because it never asks.
const Member kAsking[] = {
    {"pause",
     "About to pause campaign #7.\nIn-flight calls will be allowed to complete; no new calls "
     "queued.\nContinue? [y/N]: ",
     "paused"},
    {"resume",
     "About to resume campaign #7.\nDispatch will restart immediately.\nContinue? [y/N]: ",
     "resumed"},
    {"stop",
     "About to stop campaign #7.\nThis halts dispatch and clears the queue.\nContinue? [y/N]: ",
     "stopped"},
};

// start runs without a prompt even when stdin is not a terminal, posts an empty body without a
// Content-Type header, and rejects -y as an unknown flag.
TEST_F(LifecycleTest, StartNeverAsks) {
    server.on("POST", "/api/v1/campaigns/7/start", ok(R"({"success":true})"));
    auto r = run({"start", "7"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Campaign #7 started\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(server.requests().at(0).body, "");
    EXPECT_FALSE(server.requests().at(0).has_header("Content-Type"));

    r = run({"start", "7", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: unknown shorthand flag: 'y' in -y\n");
}

// Each verb errors on non-terminal stdin without --yes. "n" prints the prompt then Aborted and
// sends no request, and "y" performs the action. --yes placed before the id works without a
// prompt, and the "y" and --yes runs leave two POSTs.
TEST_F(LifecycleTest, AskingMembersConfirm) {
    for (const auto& m : kAsking) {
        const std::string path = "/api/v1/campaigns/7/" + m.verb;
        server.on("POST", path, ok(R"({"success":true})"));

        env.set_stdin("", false);
        auto r = run({m.verb, "7"});
        EXPECT_EQ(r.exit_code, 1) << m.verb;
        EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");

        env.set_stdin("n\n", true);
        r = run({m.verb, "7"});
        EXPECT_EQ(r.exit_code, 0) << m.verb;
        EXPECT_EQ(r.err, m.prompt + "Aborted.\n");
        EXPECT_TRUE(server.requests("POST", path).empty()) << m.verb;

        env.set_stdin("y\n", true);
        r = run({m.verb, "7"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "✓ Campaign #7 " + m.done + "\n");

        env.set_stdin("", false);
        r = run({m.verb, "--yes", "7"});
        EXPECT_EQ(r.out, "✓ Campaign #7 " + m.done + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(server.requests("POST", path).size(), 2u);
    }
}

// The campaigns commands name the step that failed: a terminal whose input
// ends before an answer reads "confirm: read confirmation: EOF".
TEST_F(LifecycleTest, InputEndingBeforeTheAnswer) {
    // delete and update look the campaign up before asking, so this GET is the only route the loop
    // needs.
    server.on("GET", "/api/v1/campaigns/7", ok(R"({"data":{"name":"x"}})"));
    const std::vector<std::string> commands[] = {{"pause", "7"},
                                                 {"resume", "7"},
                                                 {"stop", "7"},
                                                 {"delete", "7"},
                                                 {"update", "7", "--name=n"}};
    // A terminal whose input is empty, so each prompt reads EOF.
    env.set_stdin("", true);
    for (const auto& args : commands) {
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_TRUE(r.err.ends_with("? [y/N]: error: confirm: read confirmation: EOF\n"))
            << args[0] << ": " << r.err;
    }
    for (const auto& req : server.requests()) // only the lookups of delete and update
        EXPECT_EQ(req.method, "GET") << req.path;
}

// stdin would answer yes, so a check made after the prompt would leave the prompt in stderr; the
// expected text has none. A signed zero, a negative id passed after `--` and a trailing letter are
// all refused, and the argument count is checked too.
TEST_F(LifecycleTest, BadIdsFailBeforeAnything) {
    env.set_stdin("y\n", true);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"pause", "0"}, "campaign id must be a positive integer, got \"0\""},
        {{"stop", "+0"}, "campaign id must be a positive integer, got \"+0\""},
        {{"resume", "abc"}, "campaign id must be a positive integer, got \"abc\""},
        {{"start", "--", "-7"}, "campaign id must be a positive integer, got \"-7\""},
        {{"delete", "7x"}, "campaign id must be a positive integer, got \"7x\""},
        {{"start"}, "accepts 1 arg(s), received 0"},
        {{"delete", "1", "2"}, "accepts 1 arg(s), received 2"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: " + c.err + "\n");
    }
}

// --json prints the answer with keys sorted at every level (a before z, id before status), --jq
// applies its filter, and a 409 is reported as the failed step plus the server's error text.
TEST_F(LifecycleTest, JSONModesAndErrors) {
    server.on("POST", "/api/v1/campaigns/7/stop",
              ok(R"({"status":"stopped","id":7,"data":{"z":1,"a":2}})"));
    server.on("POST", "/api/v1/campaigns/8/pause",
              FakeResponse{409, R"({"success":false,"error":"campaign is completed"})"});
    auto r = run({"stop", "7", "-y", "--json"});
    EXPECT_EQ(r.out, R"({
  "data": {
    "a": 2,
    "z": 1
  },
  "id": 7,
  "status": "stopped"
}
)");
    r = run({"stop", "7", "-y", "--jq", ".status"});
    EXPECT_EQ(r.out, "\"stopped\"\n");
    r = run({"pause", "8", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: pause campaign: api 409: campaign is completed\n");
}

// The prompt adds the name, with inner quotes escaped, and the status when the lookup returns
// them, printing the ESC control byte as ^[. A failed lookup leaves just the id and the command
// still asks. Any answer other than yes, here "nope", aborts.
TEST_F(LifecycleTest, DeletePromptNamesTheCampaign) {
    server.on("GET", "/api/v1/campaigns/7",
              ok(R"({"data":{"name":"Spring \"26\"","status":"paused\u001b[31m"}})"));
    server.on("GET", "/api/v1/campaigns/8", ok(R"({"data":{"status":"stopped"}})"));
    server.on("GET", "/api/v1/campaigns/9",
              FakeResponse{404, R"({"success":false,"error":"campaign not found"})"});
    server.on("DELETE", "/api/v1/campaigns/9",
              FakeResponse{404, R"({"success":false,"error":"campaign not found"})"});
    const std::string tail =
        ".\nThis will remove the campaign and detach its tasks.\nContinue? [y/N]: ";
    struct Case {
        std::string id;
        std::string prompt;
    } cases[] = {
        {"7", "About to delete campaign #7 \"Spring \\\"26\\\"\" (status: paused^[[31m)"},
        {"8", "About to delete campaign #8 (status: stopped)"},
        {"9", "About to delete campaign #9"},
    };
    env.set_stdin("nope\n", true);
    for (const auto& c : cases) {
        auto r = run({"delete", c.id});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, c.prompt + tail + "Aborted.\n");
    }
    env.set_stdin("y\n", true);
    // After a yes the DELETE itself fails with 404 and is reported after the prompt.
    auto r = run({"delete", "9"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "About to delete campaign #9" + tail +
                         "error: delete campaign: api 404: campaign not found\n");

    // Non-terminal stdin fails before any DELETE is sent.
    env.set_stdin("", false);
    r = run({"delete", "8"});
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");
    EXPECT_TRUE(server.requests("DELETE", "/api/v1/campaigns/8").empty());
}

// Campaign 7, whose lookup reports status active, gets a hint to stop it first when DELETE fails.
// Campaign 8, with no status in its lookup, gets the plain API error though its message also
// mentions an active campaign, and its second DELETE succeeds.
TEST_F(LifecycleTest, DeleteOutcomes) {
    server.on("GET", "/api/v1/campaigns/7", ok(R"({"data":{"name":"x","status":"active"}})"));
    server.on("GET", "/api/v1/campaigns/8", ok(R"({"data":{"name":"y"}})"));
    server.on(
        "DELETE", "/api/v1/campaigns/7",
        FakeResponse{500, R"j({"success":false,"error":"Cannot DELETE Active Campaign (id 7)"})j"});
    int calls = 0;
    server.on("DELETE", "/api/v1/campaigns/8", [&](const auto&) {
        if (++calls == 1) return FakeResponse{409, R"({"error":"cannot delete active campaign"})"};
        return FakeResponse{200, R"({"success":true,"message":"Campaign deleted"})"};
    });
    auto r = run({"delete", "7", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: campaign #7 is still active. Run `quon campaigns stop -y 7` first, "
                     "then retry\n");
    r = run({"delete", "8", "-y"});
    EXPECT_EQ(r.err, "error: delete campaign: api 409: cannot delete active campaign\n");
    r = run({"delete", "8", "-y"});
    EXPECT_EQ(r.out, "✓ Campaign #8 deleted\n");
    // A --jq filter of only whitespace prints the whole answer, pretty-printed with sorted keys.
    r = run({"delete", "8", "-y", "--jq", " "});
    EXPECT_EQ(r.out, "{\n  \"message\": \"Campaign deleted\",\n  \"success\": true\n}\n");
}

// queue clear prints the notice and fails for any id, "abc" included, yet still rejects a missing
// argument with the usual count error.
TEST_F(LifecycleTest, QueueClearIsAPlaceholder) {
    const std::string notice =
        "Error: queue-clear is not yet implemented in the backend.\n"
        "Workaround: pause the campaign with `quon campaigns pause <id>` to stop new dispatch.\n"
        "error: queue-clear not implemented\n";
    for (const char* id : {"7", "abc"}) {
        auto r = run({"queue", "clear", id});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, notice);
        EXPECT_EQ(r.out, "");
    }
    auto r = run({"queue", "clear"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: accepts 1 arg(s), received 0\n");
}

} // namespace
} // namespace quon::cmd::campaigns
