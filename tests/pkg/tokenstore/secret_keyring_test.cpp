#include "pkg/tokenstore/keyring.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "pkg/tokenstore/store.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::tokenstore {
namespace {

using namespace std::chrono_literals;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// A bus socket that accepts connections into its backlog and never answers,
// like a bus whose daemon is stuck.
class SilentSocket {
  public:
    explicit SilentSocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    ~SilentSocket() {
        if (conn_ >= 0) ::close(conn_);
        ::close(fd_);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool hasPendingConnection() {
        int conn = ::accept(fd_, nullptr, nullptr);
        if (conn < 0) return false;
        ::close(conn);
        return true;
    }

    // What the first connection sent within a second; the connection stays
    // open, unanswered.
    std::string firstWords() {
        std::string got;
        pollfd listening{fd_, POLLIN, 0};
        if (::poll(&listening, 1, 1000) != 1) return got;
        conn_ = ::accept(fd_, nullptr, nullptr);
        char buf[4096];
        pollfd in{conn_, POLLIN, 0};
        while (::poll(&in, 1, 100) == 1) {
            const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    std::string path_;
    int fd_ = -1;
    int conn_ = -1;
};

class SecretKeyringTest : public ::testing::Test {
  protected:
    void expectUnavailable(Keyring& keyring, std::string_view want_prefix) {
        auto got = keyring.get(kService, "h");
        auto set = keyring.set(kService, "h", "secret");
        auto del = keyring.del(kService, "h");
        ASSERT_FALSE(got);
        ASSERT_FALSE(set);
        ASSERT_FALSE(del);
        for (const Error& e : {got.error(), set.error(), del.error()}) {
            EXPECT_FALSE(e.is(ErrorId::not_found)) << e.message();
            EXPECT_EQ(e.message().rfind(want_prefix, 0), 0) << e.message();
        }
    }

    TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.str()};
};

TEST_F(SecretKeyringTest, NoSessionBusIsUnavailable) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    auto keyring = NewSecretServiceKeyring();
    expectUnavailable(*keyring, "no D-Bus session bus");
}

TEST_F(SecretKeyringTest, DeadBusSocketIsUnavailable) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/no-such-bus");
    auto keyring = NewSecretServiceKeyring();
    expectUnavailable(*keyring, "connect to the session bus: ");
}

TEST_F(SecretKeyringTest, StalledBusTimesOutInsteadOfHanging) {
    SilentSocket socket(dir.str() + "/bus");
    // Named outright rather than found through the runtime directory.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/bus");
    auto keyring = NewSecretServiceKeyring(200ms);
    expectUnavailable(*keyring, "connect to the session bus: no answer within 200 ms");
}

TEST_F(SecretKeyringTest, StoreConnectsOnlyOnFirstUse) {
    SilentSocket socket(dir.str() + "/stalled");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/stalled");
    auto store = New(nullptr);
    EXPECT_FALSE(socket.hasPendingConnection());

    // The probe does see a connection once an operation runs (through a
    // keyring with a short timeout; the Store's own would wait seconds).
    auto keyring = NewSecretServiceKeyring(100ms);
    (void)keyring->get(kService, "h");
    EXPECT_TRUE(socket.hasPendingConnection());
}

// A lookup is under way once started: the search for the item and the
// request for a session are on the bus before anyone waits for the answer.
// A wait that the caller's context ends reports the context's error, which
// the store passes on as it is: no keyring fault, no fallback to the file.
TEST_F(SecretKeyringTest, ALookupAsksAtOnceAndItsWaitEndsWithTheContext) {
    SilentSocket socket(dir.str() + "/bus");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/bus");
    std::ostringstream warnings;
    Store store(&warnings, NewSecretServiceKeyring(10s));

    auto pending = store.StartGet("h");
    const std::string sent = socket.firstWords();
    EXPECT_TRUE(sent.starts_with(std::string("\0AUTH EXTERNAL ", 15))) << sent;
    EXPECT_NE(sent.find("SearchItems"), std::string::npos);
    EXPECT_NE(sent.find("OpenSession"), std::string::npos);

    auto got = pending.finish(Context::background().with_timeout(100ms));
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorId::deadline_exceeded)) << got.error().message();
    EXPECT_EQ(warnings.str(), "");
}

} // namespace
} // namespace quon::pkg::tokenstore
