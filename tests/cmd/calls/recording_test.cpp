/*
 * Tests `quon calls recording ID`. By default it shows an info view built from a metadata GET, a
 * HEAD on the mixed, in and out streams for their sizes, and the transcription status.
 * `--download` saves the mixed stream to a file and replaces that file only once the body is
 * complete. `--play` saves a private temporary copy, runs the first audio player found and then
 * removes the copy. Command-level tests go through CallsTest. PlayTest calls recordingRun directly
 * with DirectRun's streams and client, plus a lookup and runner that record what they are given.
 * PlayerProcessTest runs the real PATH lookup and process runner against a shell script.
 */
#include "cmd/calls/recording.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::calls {
namespace {

namespace fs = std::filesystem;
using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

constexpr const char* kMeta = "/api/v1/recordings/calls/42";
constexpr const char* kStream = "/api/v1/recordings/calls/42/stream";
constexpr const char* kTranscription = "/api/v1/recordings/calls/42/transcription";

// Reads in binary mode so that NUL and high bytes compare exactly.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted so comparisons do not depend on directory order.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The HEAD answer declares a length of n bytes, which the info view reports as the stream's size.
FakeResponse sized(std::size_t n) {
    return FakeResponse{200, std::string(n, 'a'), "audio/mpeg"};
}

// A 200 answer that declares no length.
FakeResponse chunked() {
    FakeResponse r;
    r.stream = [](std::size_t, httplib::DataSink& sink) {
        sink.done();
        return true;
    };
    return r;
}

// Zero and negative sizes print as a dash, and values below 1024 print in bytes. 104857 / 1024 is
// about 102.4 and prints as "102 KB" with no decimal, while small values keep one decimal, such as
// 1.5 KB.
TEST(HumanBytesTest, DashForNothing) {
    EXPECT_EQ(humanBytes(0), "\u2014");
    EXPECT_EQ(humanBytes(-1), "\u2014");
    EXPECT_EQ(humanBytes(1023), "1023 B");
    EXPECT_EQ(humanBytes(104857), "102 KB");
}

using RecordingTest = CallsTest;

// Each leg's size comes from its HEAD answer, and the transcript status from its own GET.
TEST_F(RecordingTest, InfoViewProbesTheThreeStreams) {
    server.on("GET", kMeta, FakeResponse{200, R"({"call_id": 42, "recording_path": "/r/42.mp3"})"});
    server.on("HEAD", kStream, sized(1536));
    server.on("HEAD", std::string(kStream) + "/in", sized(1048576));
    server.on("HEAD", std::string(kStream) + "/out", chunked());
    server.on("GET", kTranscription, FakeResponse{200, R"({"status": "completed"})"});
    auto r = calls({"recording", "42", "--info"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 1536 bytes prints as 1.5 KB and 1048576 as 1.0 MB. The out leg without a length gets a cross
    // and a dash. Only the mixed row carries the download hint.
    EXPECT_EQ(r.out, "Call:           42\n"
                     "Mixed:          \u2713  1.5 KB       quon calls recording 42 --download\n"
                     "Caller (in):    \u2713  1.0 MB\n"
                     "Callee (out):   \u2717  \u2014\n"
                     "Transcript:     \u2713 completed\n"
                     "\nPlay:    quon calls recording 42 --play\n"
                     "Download: quon calls recording 42 --download\n");
    // The probes are the command's own requests: the token and nothing else
    // of the JSON client's.
    for (const auto& req : server.requests("HEAD", kStream)) {
        EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
        EXPECT_NE(req.header("Accept"), "application/json");
        EXPECT_FALSE(req.has_header("User-Agent"));
    }

    // The JSON keeps raw sizes, with -1 for the unknown out leg and empty strings for the leg
    // paths the metadata lacks. Keys are sorted.
    r = calls({"recording", "42", "--json"});
    EXPECT_EQ(r.out, R"({
  "call_id": 42,
  "in_size_bytes": 1048576,
  "mixed_size_bytes": 1536,
  "out_size_bytes": -1,
  "recording_path": "/r/42.mp3",
  "recording_path_in": "",
  "recording_path_out": "",
  "transcription_status": "completed"
}
)");
}

// A 404 on every leg gives red crosses. The capitalised "Completed" is printed as it came but
// still gets a cross, so the status comparison is case-sensitive. The mixed row keeps its download
// hint.
TEST_F(RecordingTest, InfoViewWithoutRecordings) {
    env.set_stdout_tty(true);
    server.on("GET", kMeta, FakeResponse{200, R"({"call_id": 42})"});
    for (const char* leg : {"", "/in", "/out"})
        server.on("HEAD", std::string(kStream) + leg, FakeResponse{404, ""});
    server.on("GET", kTranscription, FakeResponse{200, R"({"status": "Completed"})"});
    auto r = calls({"recording", "42"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string cross = "\x1b[31m\u2717\x1b[0m";
    EXPECT_EQ(r.out, "Call:           42\n"
                     "Mixed:          " +
                         cross +
                         "  \u2014            quon calls recording 42 --download\n"
                         "Caller (in):    " +
                         cross +
                         "  \u2014\n"
                         "Callee (out):   " +
                         cross +
                         "  \u2014\n"
                         "Transcript:     " +
                         cross + " Completed\n");

    // A failed transcription request shows a dash; a failed metadata request
    // ends the command.
    server.on("GET", kTranscription, FakeResponse{500, "x"});
    // `--no-color` keeps the comparison free of escape codes.
    r = calls({"recording", "42", "--no-color"});
    EXPECT_TRUE(r.out.ends_with("Transcript:     \u2717 \u2014\n")) << r.out;
    server.on("GET", kMeta, FakeResponse{404, R"({"error": "not_found"})"});
    r = calls({"recording", "42", "--no-color"});
    // A failed metadata request becomes the command's error.
    EXPECT_EQ(r.err, "error: api 404: not_found\n");
}

// A bare `--download` writes <id>.mp3 in the working directory. A directory, with or without a
// trailing slash, gets <id>.mp3 inside it, and any other value is used as the file name. `--json`
// does not change the "Saved" line. 3000 bytes prints as 2.9 KB.
TEST_F(RecordingTest, DownloadTargets) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    fs::create_directory(dir.path() / "out");
    const std::string audio = AudioBytes(3000);
    server.on("GET", kStream, FakeResponse{200, audio, "audio/mpeg"});
    struct Case {
        std::vector<std::string> flags;
        std::string target;
    } cases[] = {
        {{"--download"}, "42.mp3"},
        {{"--download=out/"}, "out/42.mp3"},
        {{"--download=out"}, "out/42.mp3"},
        {{"--download=clip.mp3", "--json"}, "clip.mp3"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"recording", "42"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // Removing the target first makes each case prove a fresh write.
        fs::remove(c.target);
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "Saved 2.9 KB to " + c.target + "\n");
        EXPECT_EQ(slurp(c.target), audio) << c.target;
    }
    auto req = server.requests("GET", kStream).back();
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
    // No temporary or partial file is left beside the targets.
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"42.mp3", "clip.mp3", "out"}));

    // A path after a bare --download is a second argument.
    auto r = calls({"recording", "42", "--download", "x.mp3"});
    EXPECT_EQ(r.err, "error: accepts 1 arg(s), received 2\n");
}

// Each failure keeps the old content and adds no file to the directory, so the target is replaced
// only after a complete body.
TEST_F(RecordingTest, AFailedDownloadLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const std::string target = dir.file("42.mp3", "old recording", fs::perms::owner_all);
    const std::string url = server.url() + kStream;
    struct Case {
        FakeResponse answer;
        std::string err;
    } cases[] = {
        {FakeResponse{404, "  recording not found\n", "text/plain"},
         "error: HTTP 404: recording not found\n"},
        {FakeResponse{500, R"({"error":"boom"})"}, "error: HTTP 500: {\"error\":\"boom\"}\n"},
        {CutAnswer(AudioBytes(1000), 4000),
         "error: Get \"" + url + "\": transfer closed with 3000 bytes remaining to read\n"},
    };
    for (const auto& c : cases) {
        server.on("GET", kStream, c.answer);
        auto r = calls({"recording", "42", "--download=" + target});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(target), "old recording");
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"42.mp3"});
    }

    server.on("GET", kStream, FakeResponse{200, AudioBytes(10), "audio/mpeg"});
    // A failing write is reported inside the same "Get" error.
    auto r = calls({"recording", "42", "--download=/dev/full"});
    EXPECT_EQ(r.err, "error: Get \"" + url + "\": write /dev/full: no space left on device\n");
}

// A target under a regular file fails when it is created, before any request goes out.
TEST_F(RecordingTest, AnUnwritableTargetFailsBeforeAnyRequest) {
    TempDir dir;
    const std::string file = dir.file("plain", "x", fs::perms::owner_all);
    auto r = calls({"recording", "42", "--download=" + file + "/42.mp3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: create " + file + "/42.mp3: not a directory\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RecordingTest, CtrlCDuringADownload) {
    TempDir dir;
    const std::string target = dir.file("42.mp3", "old recording", fs::perms::owner_all);
    // env.run takes this context, so cancelling it inside the handler reaches the running command.
    auto ctx = Context::background().with_cancel();
    FakeResponse slow;
    slow.content_length = 1 << 20;
    // The handler sends 4096 of the declared bytes, cancels, and holds the connection open for 300
    // ms. The command therefore sees the cancellation mid-body, not a closed connection.
    slow.stream = [ctx](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        std::string part(4096, 'a');
        sink.write(part.data(), part.size());
        ctx.cancel(); // the user presses Ctrl-C with the body half there
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return false;
    };
    server.on("GET", kStream, slow);
    auto r =
        env.run({"calls", "recording", "42", "--download=" + target, "--host", server.url()}, ctx);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: Get \"" + server.url() + kStream + "\": context canceled\n");
    EXPECT_EQ(slurp(target), "old recording");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"42.mp3"});
}

// A non-decimal ID (letters, hex or empty) is rejected before any request.
TEST_F(RecordingTest, BadIdsSendNothing) {
    for (const char* id : {"abc", "0x2A", ""}) {
        auto r = calls({"recording", id, "--download"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.starts_with(std::string("error: invalid call ID \"") + id + "\": "))
            << r.err;
    }
    EXPECT_TRUE(server.requests().empty());
}

// Play, with stand-ins for PATH and the player.

struct FakeLookup : ExecutableLookup {
    std::set<std::string> installed;
    std::optional<std::string> Find(std::string_view name) const override {
        if (!installed.contains(std::string(name))) return std::nullopt;
        return "/opt/bin/" + std::string(name);
    }
};

// Records the player path, the file path, the file's bytes and its permission bits during the
// call, since the file is gone afterwards. `outcome` decides the result. `played` is mutable
// because Run is const.
struct FakeRunner : PlayerRunner {
    struct Played {
        std::string player, file, bytes;
        mode_t mode = 0;
    };
    mutable std::vector<Played> played;
    std::function<Status(const Context&)> outcome = [](const Context&) { return Status{}; };

    Status Run(const Context& ctx, const std::string& player,
               const std::string& file) const override {
        struct stat st {};
        ::stat(file.c_str(), &st);
        played.push_back({player, file, slurp(file), st.st_mode & 0777});
        return outcome(ctx);
    }
};

// Members are initialised in declaration order, so `server` must come before `run`, which reads
// its URL. TMPDIR points at `tmp` so the temporary copy lands where the test can inspect it.
struct PlayTest : ::testing::Test {
    quon::testing::FakeServer server;
    DirectRun run{server.url()};
    TempDir tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.str()};
    FakeLookup lookup;
    FakeRunner runner;

    // Options for playing call 42 with this fixture's streams, client, lookup and runner.
    RecordingOptions options() {
        RecordingOptions o;
        o.io = &run.io;
        o.client = run.client();
        o.lookup = &lookup;
        o.runner = &runner;
        o.id_arg = "42";
        o.play = true;
        return o;
    }
};

// The copy lives in TMPDIR, is named quon-call-42-….mp3, has mode 0600 and is gone afterwards.
// With --play set, the download target is ignored and the working directory stays empty. mpv is
// chosen over aplay.
TEST_F(PlayTest, PlaysAPrivateTemporaryCopyThenRemovesIt) {
    const std::string audio = AudioBytes(3000);
    server.on("GET", kStream, FakeResponse{200, audio, "audio/mpeg"});
    lookup.installed = {"mpv", "aplay"};
    TempDir cwd_dir;
    ScopedCwd cwd(cwd_dir.path());
    auto opts = options();
    opts.download_given = true; // --play wins over --download
    opts.download = "x.mp3";
    auto st = recordingRun(Context::background(), opts);
    ASSERT_TRUE(st) << st.error().message();

    ASSERT_EQ(runner.played.size(), 1u);
    const auto& p = runner.played[0];
    EXPECT_EQ(p.player, "/opt/bin/mpv");
    EXPECT_EQ(fs::path(p.file).parent_path(), tmp.path());
    EXPECT_TRUE(fs::path(p.file).filename().string().starts_with("quon-call-42-"));
    EXPECT_TRUE(p.file.ends_with(".mp3"));
    EXPECT_EQ(p.mode, 0600u);
    EXPECT_EQ(p.bytes, audio);
    EXPECT_EQ(run.out.str(), "Playing via /opt/bin/mpv (2.9 KB)\u2026\n");
    EXPECT_FALSE(fs::exists(p.file));
    EXPECT_TRUE(fs::is_empty(cwd_dir.path()));
}

// The cases show afplay preferred over mpv, ffplay over aplay, paplay and vlc, paplay over aplay,
// and cvlc used when it is the only one. `played` grows across cases, so back() is checked.
TEST_F(PlayTest, PlayerChoiceOrder) {
    server.on("GET", kStream, FakeResponse{200, "abc", "audio/mpeg"});
    struct Case {
        std::set<std::string> installed;
        std::string chosen;
    } cases[] = {
        {{"cvlc"}, "/opt/bin/cvlc"},
        {{"mpv", "afplay"}, "/opt/bin/afplay"},
        {{"aplay", "paplay", "ffplay", "vlc"}, "/opt/bin/ffplay"},
        {{"aplay", "paplay"}, "/opt/bin/paplay"},
    };
    for (const auto& c : cases) {
        lookup.installed = c.installed;
        ASSERT_TRUE(recordingRun(Context::background(), options()));
        EXPECT_EQ(runner.played.back().player, c.chosen);
    }
}

// Every failure leaves TMPDIR empty. The player's exit error is passed through. An empty body or
// an HTTP error stops before the player runs, so their outcome is never called. Cutting 2 of 10
// declared bytes leaves 8 to read.
TEST_F(PlayTest, FailuresRemoveTheTemporaryFile) {
    lookup.installed = {"mpv"};
    struct Case {
        FakeResponse answer;
        std::function<Status(const Context&)> outcome;
        std::string err;
        bool played;
    } cases[] = {
        {FakeResponse{200, "abc"}, [](const Context&) { return Status(fail("exit status 3")); },
         "exit status 3", true},
        {FakeResponse{200, ""}, nullptr, "recording is empty", false},
        {FakeResponse{500, " boom \n"}, nullptr, "HTTP 500: boom", false},
        {CutAnswer("ab", 10), nullptr,
         "Get \"" + server.url() + kStream + "\": transfer closed with 8 bytes remaining to read",
         false},
        // Ctrl-C while the player runs: it is killed, the file still goes.
        {FakeResponse{200, "abc"},
         [](const Context& ctx) {
             ctx.cancel();
             return Status(fail(*ctx.err()));
         },
         "context canceled", true},
    };
    for (auto& c : cases) {
        server.on("GET", kStream, c.answer);
        runner.played.clear();
        // Each case gets its own cancelable context because one case cancels it.
        auto ctx = Context::background().with_cancel();
        runner.outcome = c.outcome;
        auto st = recordingRun(ctx, options());
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().message(), c.err);
        EXPECT_EQ(runner.played.size(), c.played ? 1u : 0u) << c.err;
        EXPECT_TRUE(fs::is_empty(tmp.path())) << c.err;
    }
}

// With nothing installed, the error goes to the caller and the hint to stderr, and no request is
// sent, because the player is found before the download.
TEST_F(PlayTest, NoPlayerOnPath) {
    auto st = recordingRun(Context::background(), options());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "no supported audio player on PATH");
    EXPECT_EQ(run.err.str(), "No audio player found. Install mpv/ffplay or use --download.\n");
    EXPECT_TRUE(server.requests().empty());
}

// The real lookup and runner: a player script on PATH that records its
// argument and fails.
TEST(PlayerProcessTest, PathLookupAndRunner) {
    TempDir bin;
    const std::string record = bin.str() + "/played";
    // The script writes its argument count and first argument, then exits 3. "1|/tmp/a b.mp3"
    // shows the path with a space arrives as a single argument.
    bin.file("paplay", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + record + "\nexit 3\n",
             fs::perms::owner_all);
    // PATH holds only this directory, so paplay is the only player found.
    ScopedEnv path("PATH", bin.str());
    auto player = FindPlayer(PathLookup{});
    ASSERT_TRUE(player);
    EXPECT_EQ(*player, bin.str() + "/paplay");

    auto st = ProcessPlayerRunner{}.Run(Context::background(), *player, "/tmp/a b.mp3");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "exit status 3");
    EXPECT_EQ(slurp(record), "1|/tmp/a b.mp3");

    // A PATH entry that does not exist finds no player.
    ScopedEnv empty("PATH", bin.str() + "/none");
    EXPECT_FALSE(FindPlayer(PathLookup{}));
}

} // namespace
} // namespace quon::cmd::calls
