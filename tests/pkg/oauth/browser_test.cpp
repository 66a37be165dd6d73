/*
 * Tests Open, which runs xdg-open found through PATH. A fake xdg-open script in a temporary
 * directory records its argument count, its first argument and where its three standard streams
 * point, and the test compares that report.
 */
#include "pkg/oauth/browser.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon::pkg::oauth {
namespace {

using namespace std::chrono_literals;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// Polls every 10 ms for up to 5 s because the script may not have run by the time Open returns;
// after the deadline it reads whatever is there, possibly nothing.
std::string wait_for_file(const std::filesystem::path& p) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!std::filesystem::exists(p) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BrowserTest, OpenPassesTheUrlAsTheOnlyArgumentWithStdioOnNullDevice) {
    TempDir dir;
    auto report = dir.path() / "report";
    // Written to a side file and renamed so the test never reads half of it.
    dir.file("xdg-open",
             "#!/bin/sh\n"
             "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
             "{ echo \"$#\"; printf '%s\\n' \"$1\" \"$fds\"; } > \"" +
                 report.string() + ".tmp\"\nmv \"" + report.string() + ".tmp\" \"" +
                 report.string() + "\"\n",
             std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");

    // The URL holds '&', a space, ';' and $(id), so any shell splitting or substitution would
    // change the recorded count or text.
    std::string url = "http://127.0.0.1:8080/cli-auth?a=1&b=two words;$(id)";
    auto r = Open(url);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(wait_for_file(report), "1\n" + url + "\n/dev/null\n/dev/null\n/dev/null\n");
}

// With PATH naming only an empty directory, the lookup fails and the error quotes the executable
// name.
TEST(BrowserTest, MissingOpenerIsReported) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    auto r = Open("http://example.com");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "oauth: launch xdg-open: exec: \"xdg-open\": executable file not found in $PATH");
}

} // namespace
} // namespace quon::pkg::oauth
