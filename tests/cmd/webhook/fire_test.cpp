/*
 * Tests `quon webhook test` and `quon webhook trigger` against the signed-in fixture's fake
 * server. It checks the JSON body each command posts to a campaign's trigger path, the
 * confirmation question and how its answer is read, and the result line or JSON printed from the
 * reply. It also checks the refusals that stop a command before any request. Each case runs the
 * command through `quon(...)` and then inspects the exit code, stdout, stderr and the requests the
 * server recorded. `test` first fetches the campaign to name it in its question; `trigger` never
 * does, so its tests register only the POST route.
 */
#include <gtest/gtest.h>

#include "support/signed_in.hpp"

namespace quon::cmd::webhook {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;

using FireTest = quon::testing::SignedInTest;

// Trigger path for campaign 5; the ids "5" and "05" both post here.
constexpr const char* kTrigger = "/api/v1/webhooks/campaign/5/trigger";

// `test` labels its question with the campaign when the lookup works.
void onCampaign5(quon::testing::FakeServer& server) {
    // The name holds a JSON-escaped ESC byte, which the question shows as "^[" instead of writing
    // it raw.
    server.on("GET", "/api/v1/campaigns/5",
              FakeResponse{200, R"({"data":{"id":5,"name":"Bonus\u001b"}})"});
}

// Body rules, traced case by case: `test` always sends "delay", 0 by default, while `trigger`
// drops it for 0 and -4 and sends it for 9. --vars splits at the first "=" ("a=b=c" gives
// a:"b=c"), a later key wins ("a=d"), values stay strings even for "delay", commas are not split,
// and "phone=Y" replaces --phone. Keys come out sorted.
TEST_F(FireTest, DelayRulesOfTestAndTrigger) {
    onCampaign5(server);
    // 202 counts as queued, and its task_id 7 shows in every result line.
    server.on("POST", kTrigger,
              FakeResponse{202, R"({"success":true,"request_id":"r-1","task_id":7})"});
    struct Case {
        std::vector<std::string> args;
        std::string body;
    } cases[] = {
        {{"test", "5", "--phone=X", "-y"}, R"({"delay":0,"phone":"X"})"},
        {{"test", "05", "--phone=X", "-y", "--delay=30"}, R"({"delay":30,"phone":"X"})"},
        {{"trigger", "5", "--phone=X", "-y", "--delay=0"}, R"({"phone":"X"})"},
        {{"trigger", "5", "--phone=X", "-y", "--delay=-4"}, R"({"phone":"X"})"},
        {{"trigger", "5", "--phone=X", "-y", "--delay=9", "--name=Asha"},
         R"({"delay":9,"name":"Asha","phone":"X"})"},
        {{"trigger", "5", "--phone=X", "-y", "--vars", "a=b=c", "--vars", "a=d", "--vars",
          "delay=soon", "--vars", "list=1,2"},
         R"({"a":"d","delay":"soon","list":"1,2","phone":"X"})"},
        {{"trigger", "5", "--phone=X", "-y", "--vars", "phone=Y"}, R"({"phone":"Y"})"},
    };
    for (auto& c : cases) {
        // Every case runs under `quon webhook`; the word is prepended here.
        c.args.insert(c.args.begin(), "webhook");
        auto r = quon(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // back() is the trigger POST; for `test` the campaign GET comes before it.
        EXPECT_EQ(server.requests().back().body, c.body);
        EXPECT_EQ(r.out, "✓ call queued: request_id=r-1 task_id=7\n");
    }
}

// With stdin marked as not a terminal, `test` still asks. "yes" and a bare "y" go on, "nope"
// aborts with exit 0, and empty input fails with exit 1.
TEST_F(FireTest, TestReadsAPipedAnswer) {
    onCampaign5(server);
    server.on("POST", kTrigger, FakeResponse{200, R"({"success":true,"request_id":"r-2"})"});
    // The question goes to stderr and ends in "[y/N] " with no line feed, so whatever follows
    // lands on the same line.
    const std::string question = "You're about to trigger campaign #5 (Bonus^[) with phone X.\n"
                                 "This WILL place a real call. Continue? [y/N] ";

    env.set_stdin("yes\n", false);
    auto r = quon({"webhook", "test", "5", "--phone=X"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, question);
    // A reply without task_id prints "<nil>".
    EXPECT_EQ(r.out, "✓ call queued: request_id=r-2 task_id=<nil>\n");

    env.set_stdin("y", false); // no line feed
    r = quon({"webhook", "test", "5", "--phone=X"});
    EXPECT_EQ(r.exit_code, 0) << r.err;

    env.set_stdin("nope\n", false);
    r = quon({"webhook", "test", "5", "--phone=X"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, question + "Aborted.\n");
    // An abort prints nothing on stdout.
    EXPECT_EQ(r.out, "");

    env.set_stdin("", false);
    r = quon({"webhook", "test", "5", "--phone=X"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, question + "error: EOF\n");

    // Only the "yes" and "y" runs reached the trigger route.
    EXPECT_EQ(server.requests("POST", kTrigger).size(), 2u);
}

// A 404 on the campaign lookup does not stop `test`; the question just says "#6" with no label,
// and "+6" parses to 6. A reply with success false prints "!" and the decoded map with sorted
// keys, 1e6 as "1e+06", and "<" and ">" as they are.
TEST_F(FireTest, TestLabelFallsBackToTheTypedId) {
    server.on("GET", "/api/v1/campaigns/6", FakeResponse{404, R"({"error":"nope"})"});
    server.on("POST", "/api/v1/webhooks/campaign/6/trigger",
              FakeResponse{200, R"({"success":false,"error":"quota <full>","n":1e6})"});
    env.set_stdin("y\n", false);
    auto r = quon({"webhook", "test", "+6", "--phone=X"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("You're about to trigger campaign #6 with phone X.\n")) << r.err;
    EXPECT_EQ(r.out, "! trigger response: map[error:quota <full> n:1e+06 success:false]\n");

    // A terminal on stdout, 80 columns wide, turns colour on.
    env.set_stdout_tty(true, 80);
    r = quon({"webhook", "test", "6", "--phone=X", "-y", "--json"});
    EXPECT_EQ(r.out, "{\n  \"error\": \"quota \\u003cfull\\u003e\",\n  \"n\": 1000000,\n"
                     "  \"success\": false\n}\n");
    r = quon({"webhook", "test", "6", "--phone=X", "-y"});
    // On a terminal the "!" marker is yellow.
    EXPECT_TRUE(r.out.starts_with("\x1b[33m!\x1b[0m trigger response: ")) << r.out;
}

// `trigger` words its question differently ("About to", "[y/N]: ") and refuses to ask unless stdin
// is a terminal; -y skips the question altogether.
TEST_F(FireTest, TriggerConfirmsThroughTheTerminal) {
    server.on("POST", kTrigger,
              FakeResponse{200, R"({"success":false,"request_id":"r-3","task_id":"t"})"});
    const std::string question = "About to trigger campaign #5 with phone X.\nThis WILL place a "
                                 "real call. Continue? [y/N]: ";

    env.set_stdin("y\n", false);
    auto r = quon({"webhook", "trigger", "5", "--phone=X"});
    EXPECT_EQ(r.exit_code, 1);
    // Exit 1, and nothing is posted.
    EXPECT_EQ(r.err, ErrLine("stdin is not a terminal; pass -y to skip confirmation"));

    env.set_stdin("n\n", true);
    r = quon({"webhook", "trigger", "5", "--phone=X"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, question + "Aborted.\n");

    // The result line does not look at success.
    env.set_stdin("y\n", true);
    r = quon({"webhook", "trigger", "5", "--phone=X"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ call queued: request_id=r-3 task_id=t\n");

    // --json prints the reply as indented JSON with sorted keys.
    r = quon({"webhook", "trigger", "5", "--phone=X", "-y", "--json"});
    EXPECT_EQ(r.out,
              "{\n  \"request_id\": \"r-3\",\n  \"success\": false,\n  \"task_id\": \"t\"\n}\n");
    // Two requests in all, from the confirmed run and the -y run. The non-terminal and "n" runs
    // sent nothing, and `trigger` made no campaign GET.
    EXPECT_EQ(server.requests().size(), 2u);
}

// --vars phone=... replaces --phone in the body, so the question names the
// phone that is called, not the one given with --phone.
TEST_F(FireTest, TriggerQuestionNamesThePhoneThatIsSent) {
    server.on("POST", kTrigger, FakeResponse{200, R"({"success":true,"request_id":"r-4"})"});
    const std::vector<std::string> args{
        "webhook", "trigger", "5", "--phone", "+919800000001", "--vars", "phone=+15550001111"};
    const std::string question = "About to trigger campaign #5 with phone +15550001111.\nThis WILL "
                                 "place a real call. Continue? [y/N]: ";

    env.set_stdin("n\n", true);
    auto r = quon(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, question + "Aborted.\n");

    env.set_stdin("y\n", true);
    r = quon(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A confirmed run adds nothing after the question on stderr.
    EXPECT_EQ(r.err, question);
    // at(0) is the confirmed run's POST, since the "n" run posted nothing; the body keeps only the
    // --vars phone.
    EXPECT_EQ(server.requests("POST", kTrigger).at(0).body, R"({"phone":"+15550001111"})");
}

// An empty --phone, a --vars with an empty key ("=x") and a --vars without "=" each exit 1 with
// one error line; no routes are registered here.
TEST_F(FireTest, RefusalsComeBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"test", "5", "--phone="}, "--phone is required"},
        {{"trigger", "5", "--phone="}, "--phone is required"},
        {{"trigger", "5", "--phone=X", "--vars", "=x", "-y"}, "--vars \"=x\": expected KEY=VAL"},
        {{"trigger", "5", "--phone=X", "--vars", "novalue", "-y"},
         "--vars \"novalue\": expected KEY=VAL"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "webhook");
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
    // An empty phone is refused before the configuration is read.
    env.write_config("host: [unclosed");
    auto r = env.run({"webhook", "test", "5", "--phone="});
    EXPECT_EQ(r.err, ErrLine("--phone is required"));
}

// An API error joins "error" and "error_description" with " — " after "trigger: api 403: ".
TEST_F(FireTest, TriggerErrors) {
    server.on("POST", kTrigger,
              FakeResponse{403, R"({"error":"forbidden","error_description":"no scope"})"});
    auto r = quon({"webhook", "trigger", "5", "--phone=X", "-y"});
    EXPECT_EQ(r.err, ErrLine("trigger: api 403: forbidden — no scope"));
}

} // namespace
} // namespace quon::cmd::webhook
