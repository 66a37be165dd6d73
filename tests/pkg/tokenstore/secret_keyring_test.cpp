#include "pkg/tokenstore/keyring.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    ~SilentSocket() { ::close(fd_); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool hasPendingConnection() {
        int conn = ::accept(fd_, nullptr, nullptr);
        if (conn < 0) return false;
        ::close(conn);
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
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

} // namespace
} // namespace quon::pkg::tokenstore
