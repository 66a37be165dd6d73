/*
 * End-to-end tests of the calls commands against the sandbox. It lists and views calls, downloads
 * a recording, and keeps the earlier file when a transfer is cut. It plays a recording through a
 * player found on PATH, polls a retriggered transcription, and places a call with -y. Expected
 * output is built from bytes fetched directly with a separately minted token.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/calls/recording.hpp"
#include "e2e/e2e_env.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quon::testing::TempDir;

// Reads the whole file in binary mode, so audio bytes compare exactly.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes the sandbox serves to any signed-in caller, fetched on the side.
std::string directGet(E2EEnv& env, const std::string& path) {
    auto minted = json::parse(env.call("POST", "/__sandbox/tokens", "{}"));
    return env.call("GET", path, "", minted.at("access_token").get<std::string>());
}

TEST(CallsE2E, ListAndView) {
    E2EEnv env;
    env.login();
    auto page = json::parse(directGet(env, "/api/v1/calls/paginated?limit=5&offset=0"));
    const auto& calls = page.at("data").at("calls");
    ASSERT_EQ(calls.size(), 5u);

    // --quiet prints only the ids, one per line, in the API's order.
    auto r = env.quon({"calls", "list", "--limit", "5", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string ids;
    for (const auto& c : calls)
        ids += std::to_string(c.at("id").get<std::int64_t>()) + "\n";
    EXPECT_EQ(r.out, ids);

    r = env.quon({"calls", "list", "--limit", "5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto& p = page.at("data").at("pagination");
    EXPECT_TRUE(r.out.starts_with("ID    PHONE")) << r.out;
    // The footer repeats the pagination totals and points to the next page.
    EXPECT_TRUE(r.out.ends_with("\nShowing 5 of " + p.at("total").dump() + " (page 1/" +
                                p.at("total_pages").dump() + ")\nUse --page=2 for more.\n"))
        << r.out;

    // A number-typed phone_number gives way to the text destination_number.
    r = env.quon({"calls", "view", "1009"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Call: 1009\n  Phone:             +91 98123 45678\n"
                                  "  Status:            answered\n  Campaign:          #12\n"))
        << r.out;
    EXPECT_NE(r.out.find("  Valor ID:          88123\n"), std::string::npos) << r.out;

    r = env.quon({"calls", "view", "1013"});
    EXPECT_NE(r.out.find("  Phone:             anonymous\n"), std::string::npos) << r.out;
    r = env.quon({"calls", "view", "999999"});
    // An unknown id exits 1 with an error line.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
}

TEST(CallsE2E, RecordingDownloadAndACutThatKeepsTheEarlierFile) {
    E2EEnv env;
    env.login();
    const std::string stream = "/api/v1/recordings/calls/1005/stream";
    const std::string audio = directGet(env, stream);
    ASSERT_GT(audio.size(), 100000u);

    TempDir dir;
    const std::string target = dir.str() + "/call.wav";
    auto r = env.quon({"calls", "recording", "1005", "--download=" + target});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The saved size is printed through humanBytes of the byte count.
    EXPECT_EQ(r.out, "Saved " + cmd::calls::humanBytes(static_cast<std::int64_t>(audio.size())) +
                         " to " + target + "\n");
    EXPECT_EQ(slurp(target), audio);

    // The next stream request is closed after half its bytes, once.
    env.call("POST", "/__sandbox/faults",
             json{{"path", stream}, {"cut_after_bytes", audio.size() / 2}, {"times", 1}}.dump());
    // Gives the target known content before the failing download.
    std::ofstream(target, std::ios::trunc) << "earlier file";
    r = env.quon({"calls", "recording", "1005", "--download=" + target});
    EXPECT_EQ(r.exit_code, 1);
    // The transfer error text reaches stderr.
    EXPECT_NE(r.err.find("transfer closed with"), std::string::npos) << r.err;
    // The earlier file is untouched and is the directory's only entry, so no partial download is
    // left beside it.
    EXPECT_EQ(slurp(target), "earlier file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(CallsE2E, PlayThroughTheFirstPlayerOnPath) {
    E2EEnv env;
    env.login();
    TempDir bin, tmp;
    const std::string seen = bin.str() + "/seen";
    // The fake mpv records the path it was given and copies that file's bytes, so both can be
    // checked after quon deletes the copy.
    bin.file("mpv",
             "#!/bin/sh\nprintf '%s' \"$1\" > " + seen + "\n/bin/cp \"$1\" " + seen + ".bytes\n",
             fs::perms::owner_all);
    // PATH holds only the fake player, and TMPDIR decides where the temporary copy goes.
    auto r = env.quon({"calls", "recording", "1005", "--play"}, "",
                      {{"PATH", bin.str()}, {"TMPDIR", tmp.str()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Playing via " + bin.str() + "/mpv (")) << r.out;

    const std::string played = slurp(seen);
    // The copy lived in TMPDIR under a name starting "quon-call-1005-", held the streamed bytes,
    // and was gone by the end of the run.
    EXPECT_EQ(fs::path(played).parent_path(), tmp.path());
    EXPECT_TRUE(fs::path(played).filename().string().starts_with("quon-call-1005-")) << played;
    EXPECT_EQ(slurp(seen + ".bytes"), directGet(env, "/api/v1/recordings/calls/1005/stream"));
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the temporary copy is removed";

    // With no player on PATH, the command explains on stderr and exits 1.
    r = env.quon({"calls", "recording", "1005", "--play"}, "", {{"PATH", tmp.str()}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "No audio player found. Install mpv/ffplay or use --download.\n"
                     "error: no supported audio player on PATH\n");
}

TEST(CallsE2E, TranscriptionRetriggerPollsUntilDone) {
    E2EEnv env;
    env.login();
    // --retrigger queues a new transcription and --wait makes quon poll for it. The progress line
    // goes to stderr and the transcript to stdout, one "[mm:ss] speaker > text" line per turn.
    auto r = env.quon({"calls", "transcription", "1005", "--retrigger", "--wait", "30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "Transcription queued for call 1005. Polling\u2026\n");
    EXPECT_TRUE(r.out.starts_with("Call: 1005   Status: completed\n\n"
                                  "[00:00] agent  > Hello, this is Maya calling from Acme Finance "
                                  "about your March statement. Am I speaking with Grace?\n"
                                  "[00:01] caller > Yes, speaking.\n"))
        << r.out;
    EXPECT_NE(r.out.find("> Thanks, Grace. Your payment of 240 dollars was due on the 5th. Would "
                         "you like to pay it today?\n"),
              std::string::npos)
        << r.out;
}

TEST(CallsE2E, TriggerWithYes) {
    E2EEnv env;
    env.login();
    // -y skips the confirmation, and --vars ref=e2e tags the call so it can be found below.
    auto r = env.quon({"calls", "trigger", "--campaign", "11", "--phone", "+15550001", "--name",
                       "Test Caller", "--vars", "ref=e2e", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("\u2713 call queued: request_id=")) << r.out;
    // No "<nil>", so the reply carried a task_id.
    EXPECT_EQ(r.out.find("<nil>"), std::string::npos) << r.out;

    // The placed call is on the line now.
    r = env.quon({"calls", "active", "--jq", ".[] | select(.attributes.ref == \"e2e\") | .status"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The filter keeps active calls whose attributes.ref is "e2e" and prints their status; exactly
    // one matches, still originating.
    EXPECT_EQ(r.out, "\"originating\"\n");

    // The API refuses campaign 7 with status 409, and quon exits 1.
    r = env.quon({"calls", "trigger", "--campaign", "7", "--phone", "+15550001", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: trigger: api 409")) << r.err;
}

} // namespace
} // namespace quon::e2e
