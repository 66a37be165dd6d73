/*
 * Checks flow trigger, which POSTs a JSON body built from --phone, --name, --script-version and
 * --vars to the webhook path of a numeric flow id. The tests pin down the order of steps:
 * arguments and flags are validated first, then the body is built, then the question names the
 * phone taken from that body. Only a yes or -y sends the request. Success prints the answer in map
 * form or as JSON, and failures carry a trigger prefix.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using quon::testing::FakeResponse;

using FlowTriggerTest = FlowTest;

// The 7 in the path is the parsed flow id, so the +07 argument used below reaches the same path.
constexpr const char* kPath = "/api/v1/flow-webhooks/ai-call-flow/7/trigger";

TEST_F(FlowTriggerTest, BodyFromFlagsAndVars) {
    server.on("POST", kPath,
              FakeResponse{202, R"({"run_id": "run_13", "queued": true, "n": 1e6})"});
    // The body is compact JSON with sorted keys, and a zero script version or an empty name is
    // left out. --vars entries merge with the last value winning and are not split on commas. They
    // override --phone and --script-version, and can even turn script_version into a string.
    struct Case {
        std::vector<std::string> extra;
        std::string body;
    } cases[] = {
        {{}, R"({"phone":"+15550100"})"},
        {{"--script-version", "0", "--name", ""}, R"({"phone":"+15550100"})"},
        {{"--name", "Asha", "--script-version", "2", "--vars", "lang=de", "--vars", "lang=fr",
          "--vars", "a=b,c=d", "--vars", "e="},
         R"({"a":"b,c=d","e":"","lang":"fr","name":"Asha","phone":"+15550100","script_version":2})"},
        {{"--script-version", "3", "--vars", "script_version=x", "--vars", "phone=1"},
         R"({"phone":"1","script_version":"x"})"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"trigger", "7", "--phone", "+15550100", "-y"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = flow(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto req = server.requests().back();
        EXPECT_EQ(req.body, c.body);
        EXPECT_EQ(req.header("Content-Type"), "application/json");
        // Without --json the answer prints in map[key:value] form with sorted keys, and 1e6 shows
        // as 1e+06.
        EXPECT_EQ(r.out, "\u2713 flow run queued: map[n:1e+06 queued:true run_id:run_13]\n");
        EXPECT_EQ(r.err, "");
    }
    // +07 parses as flow 7, and with --json the number prints as 1000000.
    auto r = flow({"trigger", "+07", "--phone=1", "-y", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"n\": 1000000,\n  \"queued\": true,\n  \"run_id\": \"run_13\"\n}\n");
}

TEST_F(FlowTriggerTest, ConfirmationRules) {
    server.on("POST", kPath, FakeResponse{200, R"({"run_id": "r\u001b[1m"})"});
    const std::vector<std::string> args{"trigger", "7", "--phone=+15550100"};
    const std::string question = "About to start flow #7 run for phone +15550100. This places a "
                                 "real call. Continue? [y/N]: ";

    // yes is accepted as well as y, and the question goes to stderr. The check mark is green
    // because stdout is a terminal, and the escape byte in run_id shows as ^[.
    env.set_stdin("yes\n", true);
    env.set_stdout_tty(true);
    auto r = flow(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, question);
    EXPECT_EQ(r.out, "\x1b[32m\u2713\x1b[0m flow run queued: map[run_id:r^[[1m]\n");

    // Refusing exits 0 and leaves stdout empty.
    env.set_stdin("n\n", true);
    r = flow(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, question + "Aborted.\n");
    EXPECT_EQ(r.out, "");

    // A piped stdin fails even with y waiting in it; -y is the only way past the question there.
    env.set_stdin("y\n", false);
    env.set_stdout_tty(false);
    r = flow(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");

    EXPECT_EQ(server.requests().size(), 1u); // only the confirmed one was sent
}

// --vars phone=... replaces --phone in the body, so the question names the
// phone that is called, not the one given with --phone.
TEST_F(FlowTriggerTest, QuestionNamesThePhoneThatIsSent) {
    server.on("POST", kPath, FakeResponse{200, R"({"run_id": "r1"})"});
    const std::vector<std::string> args{"trigger",       "7",      "--phone",
                                        "+919800000001", "--vars", "phone=+15550001111"};
    const std::string question = "About to start flow #7 run for phone +15550001111. This places "
                                 "a real call. Continue? [y/N]: ";

    env.set_stdin("n\n", true);
    auto r = flow(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, question + "Aborted.\n");

    env.set_stdin("y\n", true);
    r = flow(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, question);
    // Only the accepted run sent a request, and its phone is the one from --vars.
    EXPECT_EQ(server.requests("POST", kPath).at(0).body, R"({"phone":"+15550001111"})");
}

// Every case fails with exit 1 before any question, so the y waiting on stdin is never read. The
// flow id is checked before the phone, which is why abc with an empty --phone reports the id. Hex,
// zero and values too large for the id type are all rejected, and the message quotes the raw
// argument.
TEST_F(FlowTriggerTest, BadInputFailsBeforeAnyQuestionOrRequest) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"trigger", "7"}, "error: required flag(s) \"phone\" not set\n"},
        {{"trigger", "--phone=1"}, "error: accepts 1 arg(s), received 0\n"},
        {{"trigger", "7", "8", "--phone=1"}, "error: accepts 1 arg(s), received 2\n"},
        {{"trigger", "abc", "--phone=1"},
         "error: flow id must be a positive integer, got \"abc\"\n"},
        {{"trigger", "0", "--phone=1"}, "error: flow id must be a positive integer, got \"0\"\n"},
        {{"trigger", "0x10", "--phone=1"},
         "error: flow id must be a positive integer, got \"0x10\"\n"},
        {{"trigger", "99999999999999999999", "--phone=1"},
         "error: flow id must be a positive integer, got \"99999999999999999999\"\n"},
        {{"trigger", "abc", "--phone="},
         "error: flow id must be a positive integer, got \"abc\"\n"},
        {{"trigger", "7", "--phone="}, "error: --phone is required\n"},
        {{"trigger", "7", "--phone=1", "--vars", "lang"},
         "error: --vars \"lang\": expected KEY=VAL\n"},
        {{"trigger", "7", "--phone=1", "--vars", "a=1", "--vars", "=x"},
         "error: --vars \"=x\": expected KEY=VAL\n"},
        {{"trigger", "7", "--phone=1", "--script-version", "two"},
         "error: invalid argument \"two\" for \"--script-version\" flag: strconv.ParseInt: parsing "
         "\"two\": invalid syntax\n"},
    };
    env.set_stdin("y\n", true);
    for (const auto& c : cases) {
        auto r = flow(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.err;
        EXPECT_EQ(r.err, c.err); // no question either
    }
    // -3 must come after -- so it is taken as the id rather than a flag; env.run is called
    // directly to place it after the other flags.
    auto r = env.run({"flow", "--host", server.url(), "trigger", "--phone=1", "--", "-3"});
    EXPECT_EQ(r.err, "error: flow id must be a positive integer, got \"-3\"\n");
}

TEST_F(FlowTriggerTest, FailuresAreLabelled) {
    int calls = 0;
    // The first call answers with an API error, the second with a JSON array where an object is
    // expected.
    server.on("POST", kPath, [&](const auto&) {
        return ++calls == 1 ? FakeResponse{409, R"({"error": "flow is not active"})"}
                            : FakeResponse{200, R"(["not", "an", "object"])"};
    });
    auto r = flow({"trigger", "7", "--phone=1", "-y"});
    EXPECT_EQ(r.err, "error: trigger: api 409: flow is not active\n");
    r = flow({"trigger", "7", "--phone=1", "-y"});
    // The API error and the decode failure both carry the trigger prefix.
    EXPECT_EQ(
        r.err,
        "error: trigger: apiclient: decode response: json: cannot decode array into object\n");
}

} // namespace
} // namespace quon::cmd::flow
