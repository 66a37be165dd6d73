/*
 * Tests the `calls transcription` command at three levels. First, parseTranscript splits raw text
 * into speaker turns. Next, a fetched transcript is rendered through the CLI fixture. Last, the
 * retrigger path POSTs a request and then polls with GETs until the transcript is finished. The
 * polling tests call transcriptionRun directly with short intervals, and count GETs in an atomic
 * shared with the server's handler.
 */
#include "cmd/calls/transcription.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"

namespace quon::cmd::calls {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;

// The same path is read with GET and triggered with POST.
constexpr const char* kPath = "/api/v1/recordings/calls/9/transcription";

TEST(ParseTranscriptTest, Turns) {
    // Leading markers such as AI Agent, AI and Agent give agent turns, and User and Caller give
    // caller turns, also after an emoji. Text that has no marker anywhere becomes one trimmed
    // system turn that keeps its newlines.
    struct Case {
        std::string text;
        std::vector<Turn> turns;
    } cases[] = {
        {"AI Agent: Hello\nthere\nUser: Hi", {{"agent", "Hello there"}, {"caller", "Hi"}}},
        {"  just some text\nover two lines \n", {{"system", "just some text\nover two lines"}}},
        {"intro\n\nmore\nAgent: hi", {{"system", "intro more"}, {"agent", "hi"}}},
        {"\U0001F916 AI Agent: beep\n\U0001F464 User: boop\nCaller:   x  ",
         {{"agent", "beep"}, {"caller", "boop"}, {"caller", "x"}}},
        {"Agent:\nUser: ok", {{"caller", "ok"}}},
        {"AI: a\n\n\n  \nb", {{"agent", "a b"}}},
        // A marker in mid-line starts no turn, but sends the text through
        // line parsing.
        {"he said User: x\nnext", {{"system", "he said User: x next"}}},
        {"", {}},
        {" \n\t ", {}},
    };
    // Once a marker appears, lines without one join the current turn with a space, and blank lines
    // are skipped. Text before the first marker becomes a system turn. A marker with no text makes
    // no turn, and blank input gives no turns at all.
    for (const auto& c : cases)
        EXPECT_EQ(parseTranscript(c.text), c.turns) << c.text;
}

using TranscriptionTest = CallsTest;

TEST_F(TranscriptionTest, RendersTurnsWithStampsAndSpeakers) {
    // A terminal on stdout turns colour on.
    env.set_stdout_tty(true);
    std::string text = "Caller: line\x1b[2J\tend\n";
    // One caller line and 61 agent lines make 62 turns, stamped one second apart, so the last one,
    // t60, is 61 seconds in and shows as [01:01].
    for (int i = 0; i < 61; ++i)
        text += "AI: t" + std::to_string(i) + "\n";
    nlohmann::json body = {{"call_id", 9}, {"status", "completed"}, {"transcription", text}};
    server.on("GET", kPath, FakeResponse{200, body.dump()});
    auto r = calls({"transcription", "9"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string agent = "\x1b[32magent \x1b[0m";
    // Speaker labels are padded to one width and coloured, the tab survives, and the ESC byte is
    // shown as ^[.
    EXPECT_TRUE(r.out.starts_with("\x1b[1mCall:\x1b[0m 9   \x1b[1mStatus:\x1b[0m completed\n\n"
                                  "[00:00] \x1b[36mcaller\x1b[0m > line^[[2J\tend\n"
                                  "[00:01] " +
                                  agent + " > t0\n"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("[01:00] " + agent + " > t59\n[01:01] " + agent + " > t60\n"))
        << r.out;

    body = {{"call_id", 9}, {"status", "done"}, {"transcription", "plain words"}};
    server.on("GET", kPath, FakeResponse{200, body.dump()});
    // Text with no marker prints as a single system turn, and --no-color drops every escape, the
    // bold header included.
    r = calls({"transcription", "9", "--no-color"});
    EXPECT_EQ(r.out, "Call: 9   Status: done\n\n[00:00] system > plain words\n");
}

TEST_F(TranscriptionTest, EmptyTranscripts) {
    // Processing and pending, in any letter case, get the wait message. Any other status with no
    // transcription field reports none available, and no blank line follows the header.
    const std::pair<std::string, std::string> cases[] = {
        {"PROCESSING", "Transcription is still processing \u2014 try again shortly.\n"},
        {"pending", "Transcription is still processing \u2014 try again shortly.\n"},
        {"Completed", "No transcript available.\n"},
        {"", "No transcript available.\n"},
    };
    for (const auto& [status, line] : cases) {
        nlohmann::json body = {{"call_id", 9}, {"status", status}};
        server.on("GET", kPath, FakeResponse{200, body.dump()});
        auto r = calls({"transcription", "9"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "Call: 9   Status: " + status + "\n" + line);
    }
}

TEST_F(TranscriptionTest, JSONIsTheRawAnswer) {
    server.on("GET", kPath, FakeResponse{200, R"({"status": "ready", "transcription": "AI: hi",
        "call_id": 9, "language": "en"})"});
    auto r = calls({"transcription", "9", "-J"});
    // -J prints only call_id, transcription and status in that fixed order, whatever their order
    // in the body, and language is dropped.
    EXPECT_EQ(r.out, "{\n  \"call_id\": 9,\n  \"transcription\": \"AI: hi\",\n  \"status\": "
                     "\"ready\"\n}\n");
    r = calls({"transcription", "x9"});
    EXPECT_EQ(r.err,
              "error: invalid call ID \"x9\": strconv.ParseInt: parsing \"x9\": invalid syntax\n");
}

// Polling, run directly with a short interval.
struct RetriggerTest : ::testing::Test {
    quon::testing::FakeServer server;
    DirectRun run{server.url()};
    std::atomic<int> polls{0};

    // Points the command at the fake server with retrigger on. wait_seconds limits the total
    // polling time, and poll_interval sets the gap between GETs.
    TranscriptionOptions options(int wait_seconds = 60) {
        TranscriptionOptions o;
        o.io = &run.io;
        o.client = run.client();
        o.id_arg = "9";
        o.retrigger = true;
        o.wait_seconds = wait_seconds;
        o.poll_interval = 20ms;
        return o;
    }

    // Answers "processing" until the given poll, then `final`.
    void answer(int ready_at, std::string final) {
        // Each GET bumps polls. From the ready_at-th poll on, it returns the final status and a
        // one-line caller transcript.
        server.on("GET", kPath, [this, ready_at, final](const RecordedRequest&) {
            int n = ++polls;
            nlohmann::json body = {{"call_id", 9},
                                   {"status", n >= ready_at ? final : "processing"}};
            if (n >= ready_at) body["transcription"] = "User: hello";
            return FakeResponse{200, body.dump()};
        });
    }
};

TEST_F(RetriggerTest, QueuesPollsUntilCompletedThenPrints) {
    // The trigger POST gets 202 with an empty body.
    server.on("POST", kPath, FakeResponse{202, ""});
    answer(3, "Completed");
    auto st = transcriptionRun(Context::background(), options());
    ASSERT_TRUE(st) << st.error().message();
    // The trigger sends an empty JSON object.
    EXPECT_EQ(server.requests("POST", kPath).at(0).body, "{}");
    EXPECT_EQ(polls, 4); // three polls, then the transcript once more
    // Progress goes to stderr and the transcript to stdout, and the capitalised status still
    // counts as finished.
    EXPECT_EQ(run.err.str(), "Transcription queued for call 9. Polling\u2026\n");
    EXPECT_EQ(run.out.str(), "Call: 9   Status: Completed\n\n[00:00] caller > hello\n");
}

TEST_F(RetriggerTest, Failures) {
    server.on("POST", kPath, FakeResponse{202, ""});
    // A final status other than completed stops the run with an error naming that status.
    answer(2, "error");
    auto st = transcriptionRun(Context::background(), options());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "transcription failed (status=error)");

    // A refused trigger reports the status code with the body's error field.
    server.on("POST", kPath, FakeResponse{409, R"({"error": "no recording"})"});
    st = transcriptionRun(Context::background(), options());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "trigger transcription: api 409: no recording");
}

TEST_F(RetriggerTest, NeverCompletingTimesOut) {
    server.on("POST", kPath, FakeResponse{202, ""});
    // The ready poll is never reached, so only the wait limit can end the run.
    answer(1000000, "completed");
    // One second of waiting with 300 ms gaps leaves room for at least three polls before the
    // timeout.
    auto o = options(1);
    o.poll_interval = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto st = transcriptionRun(Context::background(), o);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "timed out waiting for transcription to complete");
    // The run does not give up early: the full wait elapses first.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_GE(polls, 3);
}

TEST_F(RetriggerTest, CtrlCWhilePolling) {
    server.on("POST", kPath, FakeResponse{202, ""});
    auto ctx = Context::background().with_cancel();
    server.on("GET", kPath, [&](const RecordedRequest&) {
        // Cancelling inside the second poll's handler means the run sees it either mid-request or
        // in the wait after.
        if (++polls == 2) ctx.cancel();
        return FakeResponse{200, R"({"status": "processing"})"};
    });
    auto st = transcriptionRun(ctx, options());
    ASSERT_FALSE(st);
    // Cancelled in the wait or in the request itself, whichever it hit.
    EXPECT_TRUE(st.error().message().ends_with("context canceled")) << st.error().message();
    // The error keeps a canceled identity, not just matching text, so callers can test for it.
    EXPECT_TRUE(st.error().is(ErrorId::canceled));
    // No poll happens after cancellation.
    EXPECT_EQ(polls, 2);
}

} // namespace
} // namespace quon::cmd::calls
