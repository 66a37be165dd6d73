/*
 * Tests `calls trigger`, which POSTs a JSON body to a campaign's webhook trigger path to queue a
 * real call. The cases cover how the body is built from --phone, --name and --vars, and when the
 * confirmation prompt is asked or refused. They also cover the JSON output and how validation
 * errors come before any prompt or request.
 */
#include "cmd/calls/trigger.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;

using TriggerTest = CallsTest;

// Campaign 5 is the one every case passes with --campaign=5.
constexpr const char* kPath = "/api/v1/webhooks/campaign/5/trigger";

TEST_F(TriggerTest, BodyFromFlagsAndVars) {
    // One 202 answer serves every case, so the success line never changes.
    server.on("POST", kPath, FakeResponse{202, R"({"request_id": "r-1", "task_id": 17})"});
    // Bodies are compact JSON with sorted keys. A repeated --vars key keeps its last value, only
    // the first '=' splits key from value, and an empty value is allowed.
    struct Case {
        std::vector<std::string> extra;
        std::string body;
    } cases[] = {
        {{}, R"({"phone":"+15550001"})"},
        {{"--name", "Asha", "--vars", "a=1", "--vars", "a=2", "--vars", "b=x=y", "--vars", "c="},
         R"({"a":"2","b":"x=y","c":"","name":"Asha","phone":"+15550001"})"},
        // A variable may replace the phone.
        {{"--vars", "phone=other"}, R"({"phone":"other"})"},
    };
    for (const auto& c : cases) {
        // -y skips the confirmation, so no stdin is needed.
        std::vector<std::string> args{"trigger", "--campaign=5", "--phone", "+15550001", "-y"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto req = server.requests().back();
        EXPECT_EQ(req.body, c.body);
        EXPECT_EQ(req.header("Content-Type"), "application/json");
        EXPECT_EQ(r.out, "\u2713 call queued: request_id=r-1 task_id=17\n");
    }
}

TEST_F(TriggerTest, ConfirmationRules) {
    server.on("POST", kPath, FakeResponse{200, R"({"request_id": "r-2"})"});
    const std::vector<std::string> args{"trigger", "--campaign=5", "--phone=+15550001"};

    // set_stdin takes the input text and whether stdin counts as a terminal.
    env.set_stdin("y\n", true);
    auto r = calls(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The prompt goes to stderr, and a task_id missing from the answer prints as <nil>.
    EXPECT_EQ(r.err, "About to place a real call to +15550001 via campaign #5. Continue? [y/N]: ");
    EXPECT_EQ(r.out, "\u2713 call queued: request_id=r-2 task_id=<nil>\n");

    // Answering n aborts with exit code 0 and sends nothing.
    env.set_stdin("n\n", true);
    r = calls(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err.ends_with("[y/N]: Aborted.\n")) << r.err;
    EXPECT_EQ(r.out, "");

    // With no terminal and no -y the command refuses rather than read the piped answer.
    env.set_stdin("y\n", false);
    r = calls(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");

    // Of the three runs, only the first, answered y, reached the server.
    EXPECT_EQ(server.requests().size(), 1u); // only the confirmed one was sent
}

TEST_F(TriggerTest, TheQuestionNamesThePhoneThatIsSent) {
    server.on("POST", kPath, FakeResponse{200, R"({"request_id": "r-3", "task_id": 9})"});
    env.set_stdin("y\n", true);
    // A phone variable replaces --phone, and the prompt names the number that is actually sent.
    auto r = calls(
        {"trigger", "--campaign=5", "--phone", "+919800000001", "--vars", "phone=+15550001111"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "About to place a real call to +15550001111 via campaign #5. Continue? [y/N]: ");
    EXPECT_EQ(server.requests().back().body, R"({"phone":"+15550001111"})");
}

TEST_F(TriggerTest, JSONAnswer) {
    server.on("POST", kPath, FakeResponse{200, R"({"task_id": 1, "request_id": "<r>"})"});
    auto r = calls({"trigger", "--campaign=5", "--phone=1", "-y", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"request_id\": \"\\u003cr\\u003e\",\n  \"task_id\": 1\n}\n");
}

TEST_F(TriggerTest, ValidationComesBeforeAnyQuestionOrRequest) {
    // Missing required flags are reported together, first. The command's own checks follow: a
    // non-positive campaign, an empty phone, and a --vars item with an empty key or no '='.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"trigger"}, "error: required flag(s) \"campaign\", \"phone\" not set\n"},
        {{"trigger", "--campaign=5"}, "error: required flag(s) \"phone\" not set\n"},
        {{"trigger", "--campaign=0", "--phone=x"},
         "error: --campaign is required (positive integer)\n"},
        {{"trigger", "--campaign=5", "--phone="}, "error: --phone is required\n"},
        {{"trigger", "--campaign=5", "--phone=x", "--vars", "=x"},
         "error: --vars \"=x\": expected KEY=VAL\n"},
        {{"trigger", "--campaign=5", "--phone=x", "--vars", "novalue"},
         "error: --vars \"novalue\": expected KEY=VAL\n"},
    };
    // stdin is a terminal that would answer y, so a prompt missing from stderr shows that
    // validation ran first.
    env.set_stdin("y\n", true);
    for (const auto& c : cases) {
        auto r = calls(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err); // no prompt either
    }
    server.on("POST", kPath, FakeResponse{500, R"({"error": "webhook disabled"})"});
    // Extra positional arguments are not rejected, and the 500 answer's error field becomes the
    // message.
    auto r = calls({"trigger", "--campaign=5", "--phone=1", "-y", "extra", "args"});
    EXPECT_EQ(r.err, "error: trigger: api 500: webhook disabled\n");
}

} // namespace
} // namespace quon::cmd::calls
