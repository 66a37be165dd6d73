/*
 * Tests process support. find_executable searches PATH. run starts a program with stdin, stdout
 * and stderr each given as bytes, a captured stream, a descriptor or null, and turns the outcome
 * into an error. Process::start and wait are tested with a Context that can cancel or time out the
 * wait. spawn_and_reap starts a program and collects it in the background. Error texts are checked
 * verbatim. reaped checks whether a pid no longer exists.
 */
#include "base/process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::ScopedEnv;
using testing::TempDir;

// Signal 0 sends nothing and only checks the pid. ESRCH means no process entry remains.
bool reaped(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(FindExecutableTest, SearchesPathInOrderAndSkipsWhatCannotRun) {
    TempDir first, second;
    // The first tool is not executable, and dirtool is a directory in both places. Both are
    // skipped, so the search returns the second tool and finds no dirtool at all.
    first.file("tool", "#!/bin/sh\n", fs::perms::owner_read); // not executable
    fs::create_directory(first.path() / "dirtool");
    second.file("tool", "#!/bin/sh\n", fs::perms::owner_all);
    fs::create_directory(second.path() / "dirtool");
    ScopedEnv path("PATH", first.path().string() + ":" + second.path().string());

    auto found = find_executable("tool");
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, (second.path() / "tool").string());

    auto dir = find_executable("dirtool");
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message(), "exec: \"dirtool\": executable file not found in $PATH");
}

TEST(FindExecutableTest, ErrorTexts) {
    TempDir dir;
    std::string plain = dir.file("plain", "x", fs::perms::owner_read);
    ScopedEnv path("PATH", dir.path().string());
    struct Case {
        std::string name;
        std::string want;
    };
    const Case cases[] = {
        {"jq", "exec: \"jq\": executable file not found in $PATH"},
        {plain, "exec: \"" + plain + "\": permission denied"},
        {dir.path().string() + "/none", "exec: \"" + dir.path().string() + "/none\": stat " +
                                            dir.path().string() +
                                            "/none: no such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = find_executable(c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.want);
    }
}

TEST(FindExecutableTest, EmptyOrUnsetPathFindsNothing) {
    // An empty PATH and an unset PATH are both tried.
    for (auto value : {std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnv path("PATH", value);
        EXPECT_FALSE(find_executable("sh"));
    }
}

TEST(FindExecutableTest, RefusesProgramFoundRelativeToCurrentDirectory) {
    TempDir dir;
    dir.file("tool", "#!/bin/sh\n", fs::perms::owner_all);
    struct Chdir {
        fs::path old = fs::current_path();
        explicit Chdir(const fs::path& to) { fs::current_path(to); }
        ~Chdir() { fs::current_path(old); }
    } chdir(dir.path());
    // A trailing empty entry, a leading empty entry and "." each mean the current directory. The
    // tool found there is refused rather than run.
    for (std::string value : {"/nonexistent:", ":/nonexistent", "."}) {
        ScopedEnv path("PATH", value);
        auto r = find_executable("tool");
        ASSERT_FALSE(r) << value;
        EXPECT_EQ(r.error().message(),
                  "exec: \"tool\": cannot run executable found relative to current directory");
    }
}

TEST(RunTest, LargeInputRoundTripsWithoutDeadlock) {
    // Far beyond a pipe's buffer in both directions at once.
    std::string input(4 << 20, '\0');
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>('a' + i % 26);
    std::ostringstream out;
    // cat echoes its input while reading it. The bytes go in and out through pipes that hold far
    // less than 4 MiB, so the test passes only if run feeds stdin and drains stdout at once,
    // without either side blocking for good.
    auto r = run(Context::background(),
                 {"cat", {}, stdio::Bytes{input}, stdio::Capture{&out}, stdio::Null{}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(out.str(), input);
}

TEST(RunTest, ChildThatIgnoresItsInputIsNotAnError) {
    std::string input(1 << 20, 'x');
    // true exits without reading its 1 MiB of input, so the input cannot all be delivered. Success
    // is still judged by the exit status alone.
    auto r = run(Context::background(), {"true", {}, stdio::Bytes{input}});
    EXPECT_TRUE(r) << r.error().message();
}

TEST(RunTest, ArgumentsReachTheProgramUnchangedAndNoShellIsInvolved) {
    std::ostringstream out;
    auto r =
        run(Context::background(),
            {"printf", {"%s|%s|", "$HOME", "a b; echo no"}, stdio::Null{}, stdio::Capture{&out}});
    ASSERT_TRUE(r) << r.error().message();
    // $HOME and the semicolon arrive literally, so nothing expanded or split the arguments.
    EXPECT_EQ(out.str(), "$HOME|a b; echo no|");
}

TEST(RunTest, DescriptorsAndNullDevice) {
    TempDir dir;
    std::string in_path = dir.file("in", "from a file\n", fs::perms::owner_all);
    std::string out_path = (dir.path() / "out").string();
    int in_fd = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(in_fd, 0);
    ASSERT_GE(out_fd, 0);

    // Fd hands the given descriptors to the child as stdin and stdout. The test closes its own
    // copies after run returns.
    auto r = run(Context::background(), {"cat", {}, stdio::Fd{in_fd}, stdio::Fd{out_fd}});
    ASSERT_TRUE(r) << r.error().message();
    ::close(in_fd);
    ::close(out_fd);
    std::ifstream written(out_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "from a file\n");

    std::ostringstream out;
    // A null stdin gives cat immediate end of input, so nothing is captured.
    r = run(Context::background(), {"cat", {}, stdio::Null{}, stdio::Capture{&out}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(out.str(), "");
}

TEST(RunTest, ExitStatusAndSignalBecomeErrors) {
    struct Case {
        std::vector<std::string> sh_script;
        std::string want;
    };
    const Case cases[] = {
        {{"-c", "exit 0"}, ""},
        {{"-c", "exit 3"}, "exit status 3"},
        {{"-c", "kill -TERM $$"}, "signal: terminated"},
        {{"-c", "kill -KILL $$"}, "signal: killed"},
    };
    for (const auto& c : cases) {
        auto r = run(Context::background(), {"sh", c.sh_script});
        EXPECT_EQ(r ? "" : r.error().message(), c.want) << c.sh_script[1];
    }
    auto r = run(Context::background(), {"false", {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "exit status 1");
}

TEST(RunTest, StderrIsCapturedSeparately) {
    std::ostringstream out, err;
    // Both streams are captured even though the run fails with status 5.
    auto r = run(Context::background(), {"sh",
                                         {"-c", "echo to-out; echo to-err >&2; exit 5"},
                                         stdio::Null{},
                                         stdio::Capture{&out},
                                         stdio::Capture{&err}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "exit status 5");
    EXPECT_EQ(out.str(), "to-out\n");
    EXPECT_EQ(err.str(), "to-err\n");
}

TEST(RunTest, StartFailures) {
    auto missing = run(Context::background(), {"quon-no-such-program", {}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "exec: \"quon-no-such-program\": executable file not found in $PATH");

    // Executable bits but no valid format and no #! line: exec itself fails.
    TempDir dir;
    std::string bogus = dir.file("bogus",
                                 std::string("\x7f"
                                             "ELF garbage"),
                                 fs::perms::owner_all);
    // Because the name contains a slash, no PATH search happens. Failing in exec after the fork
    // gives the "fork/exec" prefix instead of the lookup's "exec:".
    auto r = run(Context::background(), {bogus, {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "fork/exec " + bogus + ": exec format error");
}

TEST(RunTest, ChildSeesEnvironmentSetAfterStartup) {
    // The variable is set after this process started, and the child still sees it.
    ScopedEnv debug("QUON_DEBUG", "1");
    std::ostringstream out;
    auto r = run(Context::background(),
                 {"sh", {"-c", "printf %s \"$QUON_DEBUG\""}, stdio::Null{}, stdio::Capture{&out}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(out.str(), "1");
}

TEST(RunTest, ChildInheritsOnlyItsStandardDescriptors) {
    // Opened without O_CLOEXEC, as another thread or library might.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    // The shell exits 0 only if that descriptor number is not open in the child.
    auto r = run(Context::background(),
                 {"sh", {"-c", "test ! -e /proc/self/fd/" + std::to_string(leaky)}});
    ::close(leaky);
    EXPECT_TRUE(r) << "descriptor " << leaky << " leaked into the child";
}

TEST(RunTest, CancellationKillsAndReapsTheChild) {
    auto ctx = Context::background().with_cancel();
    // Process::start returns a running child. wait(ctx) blocks until the child exits or ctx ends.
    auto p = Process::start({"sleep", {"30"}});
    ASSERT_TRUE(p) << p.error().message();
    pid_t pid = p->pid();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        ctx.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    auto r = p->wait(ctx);
    auto elapsed = std::chrono::steady_clock::now() - started;
    canceller.join();

    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorId::canceled));
    EXPECT_EQ(r.error().message(), "context canceled");
    // 2 s is far below the 30 s sleep, so the wait ended through the cancel and not through the
    // child exiting.
    EXPECT_LT(elapsed, 2s);
    // The child is gone, not left as a zombie, so wait collected it after the cancel.
    EXPECT_TRUE(reaped(pid));
}

TEST(RunTest, DeadlineEndsTheWaitWithItsError) {
    std::string input(1 << 20, 'x'); // a child that never reads keeps the writer blocked
    auto r = run(Context::background().with_timeout(100ms), {"sleep", {"30"}, stdio::Bytes{input}});
    ASSERT_FALSE(r);
    // The deadline ends a run that is blocked writing input, and the error reports
    // deadline_exceeded, not canceled.
    EXPECT_TRUE(r.error().is(ErrorId::deadline_exceeded));
}

TEST(RunTest, DestroyingAnUnwaitedProcessReapsIt) {
    pid_t pid = -1;
    {
        auto p = Process::start({"sleep", {"30"}});
        ASSERT_TRUE(p) << p.error().message();
        pid = p->pid();
    }
    // sleep would run 30 s, so being gone here shows that destruction ended the child as well as
    // collecting it.
    EXPECT_TRUE(reaped(pid));
}

TEST(SpawnAndReapTest, ReturnsAtOnceAndReapsInTheBackground) {
    auto started = std::chrono::steady_clock::now();
    // Returns the pid without waiting: the child sleeps 0.2 s, and the call must return within 150
    // ms.
    auto pid = spawn_and_reap("sh", {"-c", "sleep 0.2; exit 7"});
    ASSERT_TRUE(pid) << pid.error().message();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_FALSE(reaped(*pid));

    // A zombie would still answer kill(pid, 0); only a reaped child is gone.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls every 10 ms for up to 5 s until the background reaping has removed the child.
    while (!reaped(*pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(reaped(*pid));

    // A missing program fails the same way as it does through run.
    auto missing = spawn_and_reap("quon-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "exec: \"quon-no-such-program\": executable file not found in $PATH");
}

} // namespace
} // namespace quon
