#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.hpp"
#include "e2e/e2e_env.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

using namespace std::chrono_literals;

TEST(FaultsE2E, CutOffAnswerFailsCleanly) {
    E2EEnv env;
    env.login();
    env.call("POST", "/__sandbox/faults",
             R"({"path":"/api/v1/campaigns","cut_after_bytes":10,"times":1})");
    auto r = env.quon({"api", "/campaigns"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one error line: " << r.err;
}

// Ctrl-C while a request hangs ends the command at once with the
// cancellation error, instead of after the 30-second time-out.
TEST(FaultsE2E, InterruptDuringARequest) {
    E2EEnv env;
    env.login();
    env.call("POST", "/__sandbox/faults", R"({"path":"/api/v1/campaigns","hang":true,"times":1})");

    quon::testing::ScopedEnv config("XDG_CONFIG_HOME", env.config_home());
    std::ostringstream out, err;
    Command cmd{quon_binary(),
                {"api", "/campaigns"},
                stdio::Null{},
                stdio::Capture{&out},
                stdio::Capture{&err}};
    auto p = Process::start(cmd);
    ASSERT_TRUE(p) << p.error().message();
    std::this_thread::sleep_for(500ms);
    ::kill(p->pid(), SIGINT);
    (void)p->wait(Context::background().with_timeout(20s));

    EXPECT_EQ(p->exit_code(), 1);
    EXPECT_EQ(err.str(),
              "error: request: Get \"" + env.url() + "/api/v1/campaigns\": context canceled\n");
}

// A closed terminal (SIGHUP) cancels the command like Ctrl-C: it ends with
// the cancellation error instead of being killed mid-request.
TEST(FaultsE2E, HangUpDuringARequestCancelsIt) {
    E2EEnv env;
    env.login();
    env.call("POST", "/__sandbox/faults", R"({"path":"/api/v1/campaigns","hang":true,"times":1})");

    quon::testing::ScopedEnv config("XDG_CONFIG_HOME", env.config_home());
    std::ostringstream out, err;
    Command cmd{quon_binary(),
                {"api", "/campaigns"},
                stdio::Null{},
                stdio::Capture{&out},
                stdio::Capture{&err}};
    auto p = Process::start(cmd);
    ASSERT_TRUE(p) << p.error().message();
    std::this_thread::sleep_for(500ms);
    ::kill(p->pid(), SIGHUP);
    (void)p->wait(Context::background().with_timeout(20s));

    EXPECT_EQ(p->exit_code(), 1);
    EXPECT_EQ(err.str(),
              "error: request: Get \"" + env.url() + "/api/v1/campaigns\": context canceled\n");
}

// Under a file size limit the write that crosses it fails ("File too large")
// instead of SIGXFSZ killing the process, so the download cleans up its
// temporary file and reports the error.
TEST(FaultsE2E, FileSizeLimitFailsTheDownloadAndLeavesNoTemporary) {
    E2EEnv env;
    env.login();
    quon::testing::TempDir bin, dir;
    bin.file("quon-limited", "#!/bin/sh\nulimit -f 100\nexec '" + quon_binary() + "' \"$@\"\n",
             std::filesystem::perms::owner_all);
    env.use_binary(bin.str() + "/quon-limited");

    const std::string target = dir.str() + "/u.wav";
    auto r = env.quon({"calls", "recording", "1005", "--download=" + target});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
    EXPECT_NE(r.err.find("file too large"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "left behind in " << dir.str();
}

} // namespace
} // namespace quon::e2e
