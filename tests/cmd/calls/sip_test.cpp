/*
 * Drives the `calls sip` command against a fake server. It covers the metadata sheet and its raw
 * JSON form, the two error shapes from the info endpoint, and saving the capture to a file. The
 * CallsTest fixture supplies the server and a `calls` helper that returns the exit code, stdout
 * and stderr. Each test registers its answers with server.on before running the command.
 */
#include "cmd/calls/sip.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::calls {
namespace {

namespace fs = std::filesystem;
using quon::testing::FakeResponse;
using quon::testing::TempDir;

// Both paths are for call 7, the ID every test passes.
constexpr const char* kInfo = "/api/v1/calls/7/sip-dump";
constexpr const char* kDownload = "/api/v1/calls/7/sip-dump/download";

// Reads a whole file in binary mode so the saved bytes compare exactly with what the server sent.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using SIPTest = CallsTest;

TEST_F(SIPTest, MetadataSheet) {
    // file_path carries an ESC byte so the test can check how it is escaped, and expires_at is
    // left out of the body.
    server.on("GET", kInfo, FakeResponse{200, R"({"success": true, "data": {
        "call_id": 7, "status": "ready", "file_path": "/caps/7\u001b[1m.pcap", "file_size": 2048,
        "file_size_human": "2 KB", "download_url": "/x", "created_at": "2024-03-07T09:05:00Z"}})"});
    auto r = calls({"sip", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Text output shows the ESC in the path in the visible ^[ form and ends with a hint naming the
    // download flag.
    EXPECT_EQ(r.out, "SIP dump for call 7\n"
                     "  Status:        ready\n"
                     "  File:          /caps/7^[[1m.pcap\n"
                     "  Size:          2 KB\n"
                     "  Created:       2024-03-07T09:05:00Z\n"
                     "\nDownload: quon calls sip 7 --download\n");

    // A blank --jq filter prints the whole data object pretty-printed with the raw escape kept,
    // and adds expires_at as an empty string although the body had none.
    r = calls({"sip", "7", "--jq", " "});
    EXPECT_EQ(r.out, R"({
  "call_id": 7,
  "status": "ready",
  "file_path": "/caps/7\u001b[1m.pcap",
  "file_size": 2048,
  "file_size_human": "2 KB",
  "download_url": "/x",
  "created_at": "2024-03-07T09:05:00Z",
  "expires_at": ""
}
)");
}

TEST_F(SIPTest, MetadataFailures) {
    // A null data object and success=false both exit with 1; only the second carries the backend's
    // own error text.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"success": true, "data": null})", "error: no SIP dump for call 7\n"},
        {R"({"success": false, "error": "capture expired"})", "error: backend: capture expired\n"},
    };
    for (const auto& [body, err] : cases) {
        server.on("GET", kInfo, FakeResponse{200, body});
        auto r = calls({"sip", "7"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, err);
    }
}

TEST_F(SIPTest, DownloadStreamsTheCapture) {
    TempDir dir;
    // The working directory is the temp dir, so relative targets land inside it.
    ScopedCwd cwd(dir.path());
    fs::create_directory("caps");
    const std::string pcap = AudioBytes(5000);
    server.on("GET", kDownload, FakeResponse{200, pcap, "application/vnd.tcpdump.pcap"});
    // With no value the file is call-7.pcap in the current directory, an existing directory gets
    // that name appended, and any other value is taken as the file path; --json leaves the save
    // message unchanged.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"sip", "7", "--download", "--json"}, "call-7.pcap"},
        {{"sip", "7", "--download=caps"}, "caps/call-7.pcap"},
        {{"sip", "7", "--download=mine.pcap"}, "mine.pcap"},
    };
    for (const auto& [args, target] : cases) {
        auto r = calls(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "Saved 5000 bytes to " + target + "\n");
        EXPECT_EQ(slurp(target), pcap);
    }
    // The first download request is checked for the bearer token and for an Accept list that names
    // pcap before octet-stream.
    auto req = server.requests("GET", kDownload).at(0);
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(req.header("Accept"), "application/vnd.tcpdump.pcap, application/octet-stream");
}

TEST_F(SIPTest, ARefusedDownloadTouchesNoFile) {
    TempDir dir;
    // An older capture already sits under the default name in the target directory.
    const std::string old = dir.file("call-7.pcap", "old capture", fs::perms::owner_all);
    server.on("GET", kDownload, FakeResponse{404, "no capture\n", "text/plain"});
    auto r = calls({"sip", "7", "--download=" + dir.str()});
    EXPECT_EQ(r.exit_code, 1);
    // A non-2xx answer reports the status and the body text, and the body's own trailing newline
    // makes the blank line.
    EXPECT_EQ(r.err, "error: download: HTTP 404: no capture\n\n");
    EXPECT_EQ(slurp(old), "old capture");
    // The directory still holds exactly one entry, so the refused download left no partial or
    // extra file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace quon::cmd::calls
