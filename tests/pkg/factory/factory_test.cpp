#include "pkg/factory/factory.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/cmd_env.hpp"

namespace quon::pkg::factory {
namespace {

using quon::testing::CmdEnv;
using quon::testing::fresh_token;

// Accepts one connection on 127.0.0.1, keeps the first bytes the client
// sends and hangs up.
class FirstBytes {
  public:
    FirstBytes() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int conn = ::accept(fd_, nullptr, nullptr);
            if (conn < 0) return;
            char buf[4096];
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n > 0) bytes_.assign(buf, static_cast<std::size_t>(n));
            ::close(conn);
        });
    }
    ~FirstBytes() {
        ::shutdown(fd_, SHUT_RDWR); // ends an accept() still waiting
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // What arrived, once the connection is over.
    std::string bytes() {
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string bytes_;
};

// A host written without a scheme, as a flag or in config.yml, names the
// same stored token as its https form: requests to it go out over TLS, so the
// token is never sent in clear text.
TEST(FactoryTest, HostWithoutSchemeIsReachedOverTLS) {
    for (bool from_config : {false, true}) {
        FirstBytes listener;
        CmdEnv env;
        env.store_token(listener.host(), fresh_token("tok-1"));
        std::vector<std::string> args{"api", "/campaigns"};
        if (from_config)
            env.write_config("host: " + listener.host() + "\n");
        else
            args.insert(args.begin(), {"--host", listener.host()});

        auto r = env.run(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.starts_with("error: request: Get \"https://" + listener.host() +
                                      "/api/v1/campaigns\": "))
            << r.err;
        std::string sent = listener.bytes();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], '\x16') << "a TLS handshake, not: " << sent;
        EXPECT_EQ(sent.find("tok-1"), std::string::npos);
    }
}

} // namespace
} // namespace quon::pkg::factory
