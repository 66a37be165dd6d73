/*
 * Tests FindSessionBus against real unix sockets. The entries of DBUS_SESSION_BUS_ADDRESS are
 * tried in order and the first unix path or abstract socket that accepts a connection gives the
 * endpoint's fd; when no unix entry connects, the entries it does not handle are left in the
 * endpoint's address. Listener binds the sockets and ScopedEnv sets the environment for each case;
 * without an address only $XDG_RUNTIME_DIR/bus is tried.
 */
#include "pkg/tokenstore/bus_address.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon::pkg::tokenstore {
namespace {

using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// A listening unix socket, by path or (with `abstract`) by abstract name.
class Listener {
  public:
    Listener(const std::string& name, bool abstract) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An abstract name starts after a leading NUL in sun_path, which the zeroed addr already
        // holds; a path starts at the first byte.
        name.copy(addr.sun_path + (abstract ? 1 : 0), name.size());
        // One byte past the name: the terminating NUL for a path, the leading NUL for an abstract
        // name, so the abstract name is bound as exactly the given characters with no trailing
        // zeros.
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

  private:
    int fd_ = -1;
};

TEST(BusAddressTest, ConnectsToTheFirstListeningSocketOfTheAddress) {
    TempDir dir;
    // The process id keeps the abstract name, which is not tied to the temporary directory, apart
    // from other runs.
    const std::string abstract = "quon-test-bus-" + std::to_string(::getpid());
    // The space in this path appears as %20 in the first address, so the address has to be
    // unescaped before connecting.
    Listener by_path(dir.str() + "/a bus", false);
    Listener by_name(abstract, true);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str());

    struct Case {
        std::string address;
        bool connects;
        std::string rest; // what is left to the D-Bus library
    } cases[] = {
        {"unix:path=" + dir.str() + "/a%20bus,guid=0123", true, ""},
        {"unix:abstract=" + abstract, true, ""},
        {"unix:path=" + dir.str() + "/gone;unix:abstract=" + abstract, true, ""},
        {"unix:tmpdir=/tmp;unix:abstract=" + abstract, true, ""},
        {"unix:path=" + dir.str() + "/gone;tcp:host=localhost,port=1", false,
         "tcp:host=localhost,port=1"},
    };
    for (const auto& c : cases) {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        auto endpoint = FindSessionBus();
        ASSERT_TRUE(endpoint) << c.address << ": " << endpoint.error().message();
        // A negative fd means no unix entry connected; the lookup still succeeds so the D-Bus
        // library can try what is left.
        EXPECT_EQ(endpoint->fd >= 0, c.connects) << c.address;
        EXPECT_EQ(endpoint->address, c.rest) << c.address;
    }
}

// Every address names only sockets that do not exist, so the lookup fails with the connect error
// instead of moving on to the runtime directory's bus.
TEST(BusAddressTest, AddressesWithoutAListeningSocketFailAtOnce) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str());
    for (const auto& address :
         {"unix:path=" + dir.str() + "/gone", std::string("unix:abstract=quon-test-no-bus"),
          "unix:path=" + dir.str() + "/gone;unix:abstract=quon-test-no-bus"}) {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        auto endpoint = FindSessionBus();
        ASSERT_FALSE(endpoint) << address;
        EXPECT_TRUE(endpoint.error().message().starts_with("connect to the session bus: "))
            << endpoint.error().message();
        // A bus that is configured but fails is still worth a warning.
        EXPECT_FALSE(endpoint.error().is(ErrorId::no_session_bus)) << address;
    }

    // Without an address, only a socket at $XDG_RUNTIME_DIR/bus counts.
    ScopedEnv unset("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Unset address and nothing at $XDG_RUNTIME_DIR/bus: only this case carries no_session_bus.
    EXPECT_EQ(FindSessionBus().error().message(), "no D-Bus session bus");
    EXPECT_TRUE(FindSessionBus().error().is(ErrorId::no_session_bus));
    // Once a socket exists at the runtime path the same call connects, so nothing from the failed
    // lookups is kept between calls.
    Listener runtime_bus(dir.str() + "/bus", false);
    EXPECT_GE(FindSessionBus()->fd, 0);
}

} // namespace
} // namespace quon::pkg::tokenstore
