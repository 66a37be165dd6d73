// The token store against a real Secret Service (gnome-keyring on a private
// session bus, see keyring_env.sh) and against an unreachable bus.

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "pkg/tokenstore/authfile.hpp"
#include "pkg/tokenstore/store.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::tokenstore {
namespace {

using namespace std::chrono;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

constexpr const char* kHost = "api.e2e.example:8443";

Token sampleToken(const std::string& access) {
    return Token{access, "refresh-" + access,
                 TimePoint{sys_days{2031y / 6 / 7} + 8h + 9min + 10s + 123456789ns},
                 "calls:read stats:read"};
}

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        out.append(buf.data(), n);
    return out;
}

// What secret-tool reports of the items of the service: label, secret and
// attributes as "key = value" lines.
std::string secretToolSearch() {
    return run("secret-tool search --all service quon-cli 2>&1");
}

// Records the method calls named `member` on the session bus while it lives.
// The content type sent with a secret is visible only on the wire:
// secret-tool does not show it and gnome-keyring reports every secret as
// "text/plain".
class BusMonitor {
  public:
    BusMonitor(const std::string& dir, const std::string& member) : path_(dir + "/monitor.txt") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::string rule = "type=method_call,member=" + member;
        char* argv[] = {const_cast<char*>("dbus-monitor"), const_cast<char*>("--session"),
                        rule.data(), nullptr};
        int rc = ::posix_spawnp(&pid_, "dbus-monitor", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        // It reports losing its own name once it has become a monitor.
        EXPECT_TRUE(waitFor("member=NameLost")) << output();
    }
    ~BusMonitor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    std::string output() const {
        auto data = read_file(path_);
        return data ? *data : "";
    }
    bool waitFor(const std::string& text) const {
        for (int i = 0; i < 100; ++i) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

  private:
    std::string path_;
    pid_t pid_ = -1;
};

void lockLoginCollection() {
    std::string locked = run("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                             "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                             "array:objpath:/org/freedesktop/secrets/collection/login 2>&1");
    ASSERT_NE(locked.find("collection/login"), std::string::npos) << locked;
}

size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + 1))
        ++n;
    return n;
}

// A bus address that names no socket. ctest runs each suite in its own
// process.
TEST(DeadBusE2E, FallsBackToFileWithOneWarning) {
    TempDir dir;
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/dead-bus");
    ScopedEnv config("XDG_CONFIG_HOME", dir.str() + "/cfg");
    std::ostringstream warnings;
    auto store = New(&warnings);

    Token token = sampleToken("file-token");
    ASSERT_TRUE(store->Set(kHost, &token));
    auto got = store->Get(kHost);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, token);

    const std::string path = dir.str() + "/cfg/quon/auth.json";
    auto text = read_file(path);
    ASSERT_TRUE(text) << text.error().message();
    auto tokens = parseTokenMap(*text);
    ASSERT_TRUE(tokens) << tokens.error().message();
    EXPECT_EQ(tokens->at(kHost), token);

    const std::string prefix = "warning: OS keyring unavailable (keyring unavailable: connect to "
                               "the session bus: ";
    const std::string suffix = "); falling back to " + path + " (mode 0600)\n";
    const std::string w = warnings.str();
    EXPECT_EQ(w.rfind(prefix, 0), 0u) << w;
    EXPECT_TRUE(w.ends_with(suffix)) << w;
    EXPECT_EQ(count(w, "\n"), 1u) << w;

    ASSERT_TRUE(store->Delete(kHost));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// No bus address and no socket at $XDG_RUNTIME_DIR/bus: a headless server,
// where the file is the expected store. Writing it says so once; reading it,
// as every command does, prints nothing.
TEST(DeadBusE2E, NoBusAtAllReadsTheFileQuietly) {
    TempDir dir;
    ScopedEnv env;
    env.unset("DBUS_SESSION_BUS_ADDRESS")
        .set("XDG_RUNTIME_DIR", dir.str())
        .set("XDG_CONFIG_HOME", dir.str() + "/cfg");
    const std::string path = dir.str() + "/cfg/quon/auth.json";

    std::ostringstream login_warnings;
    Token token = sampleToken("file-token");
    ASSERT_TRUE(New(&login_warnings)->Set(kHost, &token));
    EXPECT_EQ(login_warnings.str(), "warning: OS keyring unavailable (keyring unavailable: no "
                                    "D-Bus session bus); falling back to " +
                                        path + " (mode 0600)\n");

    std::ostringstream read_warnings;
    auto got = New(&read_warnings)->Get(kHost);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, token);
    EXPECT_EQ(read_warnings.str(), "");
}

TEST(RealKeyringE2E, SetGetDeleteThroughSecretService) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run through tests/e2e/keyring_env.sh";
    std::ostringstream warnings;
    auto store = New(&warnings);

    Token first = sampleToken("first");
    Token second = sampleToken("second");
    TempDir scratch;
    {
        BusMonitor monitor(scratch.str(), "CreateItem");
        ASSERT_TRUE(store->Set(kHost, &first));
        EXPECT_TRUE(monitor.waitFor("string \"text/plain; charset=utf8\"")) << monitor.output();
        EXPECT_NE(monitor.output().find("path=/org/freedesktop/secrets/collection/login;"),
                  std::string::npos)
            << monitor.output();
    }
    ASSERT_TRUE(store->Set(kHost, &second)); // replaces, never duplicates

    // A second Store stands in for the next process.
    auto later = New(&warnings);
    auto got = later->Get(kHost);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, second);

    const std::string found = secretToolSearch();
    EXPECT_EQ(count(found, "label = "), 1u) << found;
    EXPECT_NE(found.find("label = Password for 'api.e2e.example:8443' on 'quon-cli'\n"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("secret = " + ToJSON(second) + "\n"), std::string::npos) << found;
    EXPECT_NE(found.find("attribute.service = quon-cli\n"), std::string::npos) << found;
    EXPECT_NE(found.find("attribute.username = api.e2e.example:8443\n"), std::string::npos)
        << found;
    EXPECT_EQ(count(found, "attribute."), 2u) << found;

    auto path = fallbackPath();
    ASSERT_TRUE(path);
    EXPECT_FALSE(std::filesystem::exists(*path));

    ASSERT_TRUE(later->Delete(kHost));
    EXPECT_EQ(secretToolSearch().find("label = "), std::string::npos);
    EXPECT_TRUE(later->Get(kHost).error().is(ErrorId::not_found));
    EXPECT_EQ(warnings.str(), "");
}

// Stops the keyring daemon (the owner of the Secret Service name) while it
// lives, as a daemon that hangs would be.
class StoppedDaemon {
  public:
    StoppedDaemon() {
        std::string reply = run("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                "/org/freedesktop/DBus org.freedesktop.DBus."
                                "GetConnectionUnixProcessID string:org.freedesktop.secrets");
        auto at = reply.find("uint32 ");
        if (at != std::string::npos) pid_ = std::stoi(reply.substr(at + 7));
        EXPECT_GT(pid_, 0) << reply;
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    ~StoppedDaemon() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    StoppedDaemon(const StoppedDaemon&) = delete;
    StoppedDaemon& operator=(const StoppedDaemon&) = delete;

  private:
    pid_t pid_ = -1;
};

// A keyring that stops answering may still hold the token: reading it is
// not "no token", and logging out is not done.
TEST(RealKeyringE2E, StalledDaemonIsNotTakenForAnEmptyKeyring) {
    auto store = New(nullptr);
    Token token = sampleToken("kept");
    ASSERT_TRUE(store->Set(kHost, &token));
    ASSERT_TRUE(storeInFile(kHost, token));
    {
        StoppedDaemon stopped;
        Store impatient(nullptr, NewSecretServiceKeyring(300ms));
        auto got = impatient.Get(kHost);
        EXPECT_EQ(*got, token) << "the copy in auth.json still serves";
        auto del = impatient.Delete(kHost);
        ASSERT_FALSE(del);
        EXPECT_TRUE(del.error().is(ErrorId::keyring_failed)) << del.error().message();
        EXPECT_NE(del.error().message().find("no answer within 300 ms"), std::string::npos)
            << del.error().message();
        EXPECT_FALSE(std::filesystem::exists(*fallbackPath()));
        got = impatient.Get(kHost);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is(ErrorId::keyring_failed)) << got.error().message();
    }
    EXPECT_EQ(*store->Get(kHost), token);
    ASSERT_TRUE(store->Delete(kHost));
}

// The entry of a locked keyring can be neither read nor removed without a
// password prompt: both say so instead of reporting no token.
TEST(LockedKeyringE2E, LockedEntryIsReportedNotIgnored) {
    auto store = New(nullptr);
    Token token = sampleToken("locked-in");
    ASSERT_TRUE(store->Set(kHost, &token));
    lockLoginCollection();

    auto got = store->Get(kHost);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorId::keyring_failed));
    EXPECT_NE(got.error().message().find("the keyring is locked"), std::string::npos)
        << got.error().message();

    auto del = store->Delete(kHost);
    ASSERT_FALSE(del);
    EXPECT_TRUE(del.error().is(ErrorId::keyring_failed));
    EXPECT_NE(del.error().message().find("the keyring is locked"), std::string::npos)
        << del.error().message();
    EXPECT_NE(secretToolSearch().find("attribute.username = api.e2e.example:8443"),
              std::string::npos);
}

// A locked login keyring could only be opened through a password prompt; the
// store must not wait for one and falls back instead.
TEST(LockedKeyringE2E, FallsBackWithoutPrompting) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run through tests/e2e/keyring_env.sh";
    lockLoginCollection();

    std::ostringstream warnings;
    auto store = New(&warnings);
    Token token = sampleToken("locked");
    ASSERT_TRUE(store->Set(kHost, &token));
    EXPECT_NE(warnings.str().find("needs a password prompt"), std::string::npos) << warnings.str();
    auto got = store->Get(kHost);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, token);
    EXPECT_TRUE(std::filesystem::exists(*fallbackPath()));
}

} // namespace
} // namespace quon::pkg::tokenstore
