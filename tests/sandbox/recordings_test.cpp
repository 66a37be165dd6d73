/*
 * Exercises the recordings API: call metadata, WAV streams for the mixed audio and each leg,
 * chunked delivery for a call still on the line, transcript re-runs and injected download cuts.
 * Each test starts its own quiet sandbox through the fixture; start_with replaces it with one
 * built from other Options and mints a token for the new instance. Stream sizes are fixed by the
 * reported duration, header_size + 184 * 16000 = 2,944,044 bytes for call 1005, unless the
 * recording_size option overrides mixed streams. Fault rules are registered on the control path
 * before the request they are meant to cut.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

// Size of the RIFF/WAVE header that comes before the audio data in every stream checked here.
constexpr std::size_t header_size = 44;

// Reads a little-endian 32-bit value by starting from the highest byte and shifting each lower
// byte in; the caller must make sure four bytes exist from at.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

class SandboxRecordingsTest : public SandboxTest {
  protected:
    void SetUp() override { start_with(Options{}); }
    void start_with(Options options) {
        start(std::move(options));
        token = mint()["access_token"].get<std::string>();
    }
    json get_ok(const std::string& path) {
        auto r = get(path, token);
        // A failed status is recorded but the parsed body is still returned, so later checks
        // report what came back.
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
        return body(r);
    }
    std::string audio(const std::string& path) {
        auto r = get(path, token);
        EXPECT_EQ(r->status, 200) << path;
        return r ? r->body : std::string{};
    }
    std::string token;
};

TEST_F(SandboxRecordingsTest, MetadataNamesTheStreams) {
    EXPECT_EQ(get_ok("/api/v1/recordings/calls/1005"),
              (json{{"call_id", 1005},
                    {"recording_path", "monitor/1005-mix.wav"},
                    {"recording_path_in", "monitor/1005-in.wav"},
                    {"recording_path_out", "monitor/1005-out.wav"},
                    {"duration", 184},
                    {"format", "wav"}}));
    // Call 1013 has no recording, so its metadata keeps the path fields but leaves them empty.
    auto none = get_ok("/api/v1/recordings/calls/1013");
    EXPECT_EQ(none["recording_path"], "");
    EXPECT_EQ(none["recording_path_in"], "");
    // An unknown call id is a 404, unlike a known call without audio, which still answers 200.
    EXPECT_EQ(get("/api/v1/recordings/calls/4242", token)->status, 404);
}

TEST_F(SandboxRecordingsTest, HeadAndGetAgreeOnTheLengthOfEveryStream) {
    const std::size_t size = header_size + 184 * 16000;
    std::map<std::string, std::string> bodies;
    // The empty leg is the mixed stream; "/in" and "/out" are the two single legs, all of the same
    // size here.
    for (const std::string leg : {"", "/in", "/out"}) {
        auto path = "/api/v1/recordings/calls/1005/stream" + leg;
        auto head = client().Head(path, bearer(token));
        ASSERT_EQ(head->status, 200) << path;
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(size)) << path;
        EXPECT_EQ(head->get_header_value("Content-Type"), "audio/wav") << path;
        // HEAD must give the same headers as GET, with no body.
        EXPECT_TRUE(head->body.empty());

        auto wav = audio(path);
        ASSERT_EQ(wav.size(), size) << path;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // The RIFF size field counts everything after its own eight bytes, so it is the file size
        // minus 8.
        EXPECT_EQ(le32(wav, 4), size - 8);
        EXPECT_EQ(wav.substr(36, 4), "data");
        // The data chunk length is everything after the 44-byte header, 2,944,000 bytes for this
        // call.
        EXPECT_EQ(le32(wav, 40), size - header_size);
        // A second download must match byte for byte, so the audio is generated the same way on
        // every request.
        EXPECT_EQ(audio(path), wav) << "same bytes on every request";
        bodies[leg] = std::move(wav);
    }
    // Only the audio after the header is compared, since the headers of equal-sized streams are
    // the same.
    EXPECT_NE(bodies[""].substr(header_size), bodies["/in"].substr(header_size));
    EXPECT_NE(bodies["/in"].substr(header_size), bodies["/out"].substr(header_size));

    // 1013 has no recording at all, and 1001 has no out leg, so both give 404 to HEAD and GET
    // alike.
    for (const auto* missing :
         {"/api/v1/recordings/calls/1013/stream", "/api/v1/recordings/calls/1001/stream/out"}) {
        EXPECT_EQ(client().Head(missing, bearer(token))->status, 404) << missing;
        EXPECT_EQ(get(missing, token)->status, 404) << missing;
    }
    // Without a bearer header the stream is refused even for a known recording.
    EXPECT_EQ(client().Head("/api/v1/recordings/calls/1005/stream")->status, 401);
}

TEST_F(SandboxRecordingsTest, RecordingOfACallOnTheLineIsChunked) {
    auto head = client().Head("/api/v1/recordings/calls/1025/stream", bearer(token));
    ASSERT_EQ(head->status, 200);
    // Because the call is still on the line, the length is not announced up front and the body is
    // sent in chunks.
    EXPECT_FALSE(head->has_header("Content-Length"));
    EXPECT_EQ(head->get_header_value("Transfer-Encoding"), "chunked");
    auto wav = audio("/api/v1/recordings/calls/1025/stream");
    EXPECT_EQ(wav.size(), header_size + 184 * 16000);
    // Even when chunked, the header's data length matches the bytes actually sent.
    EXPECT_EQ(le32(wav, 40), wav.size() - header_size);
}

TEST_F(SandboxRecordingsTest, RecordingSizeOptionSetsEveryMixedStream) {
    // 5,242,883 bytes, an odd size that no whole number of KiB gives, so the option is shown to be
    // used exactly.
    const std::size_t size = 5 * 1024 * 1024 + 3;
    Options options;
    options.recording_size = size;
    start_with(options);
    auto head = client().Head("/api/v1/recordings/calls/1001/stream", bearer(token));
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(size));
    auto wav = audio("/api/v1/recordings/calls/1012/stream");
    ASSERT_EQ(wav.size(), size);
    EXPECT_EQ(le32(wav, 40), size - header_size);
    // The tune loops: the data repeats with the period of the loop.
    auto data = std::string_view(wav).substr(header_size);
    // Searching for the first 4096 data bytes from offset 1 finds the first place the loop starts
    // again, which is taken as the period.
    auto period = data.find(data.substr(0, 4096), 1);
    ASSERT_NE(period, std::string_view::npos);
    // If the data repeats with period p, dropping the first p bytes gives the same bytes as
    // dropping the last p.
    EXPECT_EQ(data.substr(period, data.size() - period), data.substr(0, data.size() - period));
    auto leg = client().Head("/api/v1/recordings/calls/1005/stream/in", bearer(token));
    // The option covers mixed streams only; a single leg keeps its duration-based size.
    EXPECT_EQ(leg->get_header_value("Content-Length"), std::to_string(header_size + 184 * 16000));
}

TEST_F(SandboxRecordingsTest, TranscriptRerunCompletesAfterPolls) {
    // The stored transcript of call 1005 is already completed before any re-run, and is the value
    // the re-run must restore.
    auto before = get_ok("/api/v1/recordings/calls/1005/transcription");
    EXPECT_EQ(before["status"], "completed");
    ASSERT_TRUE(before["transcription"].get<std::string>().starts_with("AI Agent: Hello"));

    auto queued = client().Post("/api/v1/recordings/calls/1005/transcription", bearer(token), "{}",
                                "application/json");
    ASSERT_EQ(queued->status, 202);
    // With the default of two polls, each of the first two reads reports processing with an empty
    // text, and the call record shows the same status.
    for (int poll = 0; poll < 2; ++poll) {
        auto t = get_ok("/api/v1/recordings/calls/1005/transcription");
        EXPECT_EQ(t, (json{{"call_id", 1005}, {"transcription", ""}, {"status", "processing"}}));
        EXPECT_EQ(get_ok("/api/v1/calls/1005")["data"]["transcription_status"], "processing");
    }
    // The next read after those polls sees the job done and the transcript back as it was.
    EXPECT_EQ(get_ok("/api/v1/recordings/calls/1005/transcription"), before);
    EXPECT_EQ(get_ok("/api/v1/calls/1005")["data"]["transcription"], before["transcription"]);
}

TEST_F(SandboxRecordingsTest, TranscriptOutcomesByCall) {
    Options options;
    // With zero polls a queued re-run is already finished by the first read after it.
    options.transcript_polls = 0;
    start_with(options);
    struct Case {
        int call;
        std::string status_before;
        std::string status_after;
        // Whether the transcript text is non-empty after the re-run.
        bool has_text_after;
    };
    for (const auto& c : std::vector<Case>{
             {1015, "processing", "completed", true}, // a generic transcript
             {1016, "Completed", "completed", true},
             {1017, "failed", "failed", false}, // the audio cannot be transcribed
             {1013, "none", "", false},         // no recording: the re-run is refused
         }) {
        auto path = "/api/v1/recordings/calls/" + std::to_string(c.call) + "/transcription";
        auto before = get_ok(path);
        EXPECT_EQ(before["status"], c.status_before) << c.call;
        auto queued = client().Post(path, bearer(token), "{}", "application/json");
        // An empty status_after marks a call whose re-run must be refused with 404, so no read
        // after it is made.
        if (c.status_after.empty()) {
            EXPECT_EQ(queued->status, 404) << c.call;
            continue;
        }
        EXPECT_EQ(queued->status, 202) << c.call;
        auto after = get_ok(path);
        EXPECT_EQ(after["status"], c.status_after) << c.call;
        EXPECT_EQ(after["transcription"].get<std::string>().empty(), !c.has_text_after) << c.call;
    }
    EXPECT_EQ(get("/api/v1/recordings/calls/4242/transcription", token)->status, 404);
}

TEST_F(SandboxRecordingsTest, DownloadCutHalfWaySendsTheRealFirstHalf) {
    const auto path = std::string("/api/v1/recordings/calls/1005/stream");
    auto whole = audio(path);
    // For 2,944,044 bytes the cut falls after 1,472,022 bytes, halfway through the audio data.
    auto half = whole.size() / 2;
    // The fault rule is posted to the control path without a bearer header and names the exact
    // path it applies to.
    auto r =
        client().Post("/__sandbox/faults", json{{"path", path}, {"cut_after_bytes", half}}.dump(),
                      "application/json");
    ASSERT_EQ(r->status, 200);

    std::string received;
    std::string declared;
    auto cut = client().Get(
        path, bearer(token),
        [&](const httplib::Response& res) {
            EXPECT_EQ(res.status, 200);
            declared = res.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, std::size_t n) {
            received.append(data, n);
            return true;
        });
    // The client reports failure because the connection ends before the announced length arrives.
    EXPECT_FALSE(cut);
    // The full length is still announced, so the client can tell the body is short.
    EXPECT_EQ(declared, std::to_string(whole.size()));
    EXPECT_EQ(received.size(), half);
    // The bytes that did arrive are the real start of the recording, not filler.
    EXPECT_TRUE(received == whole.substr(0, half));
    // The rule applies to one download only; the next one is whole again.
    EXPECT_EQ(audio(path), whole) << "the rule was used up";
}

TEST_F(SandboxRecordingsTest, CutBeyondTheEndKeepsBackTheLastByte) {
    // The full body is taken first, before the fault rule is set, to compare the cut one against.
    auto whole = get(std::string("/api/v1/calls/1005"), token)->body;
    auto r = client().Post("/__sandbox/faults",
                           R"({"path":"/api/v1/calls/1005","cut_after_bytes":1000000})",
                           "application/json");
    ASSERT_EQ(r->status, 200);
    std::string received;
    auto cut =
        client().Get("/api/v1/calls/1005", bearer(token), [&](const char* data, std::size_t n) {
            received.append(data, n);
            return true;
        });
    EXPECT_FALSE(cut);
    // Exactly one byte short, so a client always sees an incomplete body when such a rule is set.
    EXPECT_EQ(received, whole.substr(0, whole.size() - 1));
}

} // namespace
} // namespace quon::sandbox::testing
