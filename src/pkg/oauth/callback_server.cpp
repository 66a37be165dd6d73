#include "pkg/oauth/callback_server.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quon::pkg::oauth {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline` (none: no limit). A shutdown
// of the socket from another thread also ends the wait.
bool wait_for(int fd, short events, std::optional<Clock::time_point> deadline) {
    while (true) {
        int timeout_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

bool has_input(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0 || addr.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(addr.sin_port);
}

} // namespace

class CallbackServer::Stream final : public httplib::Stream {
  public:
    Stream(Connection& conn, Clock::time_point read_deadline)
        : conn_(conn), read_deadline_(read_deadline) {}

    bool is_readable() const override { return wait_for(conn_.fd, POLLIN, read_deadline_); }
    bool is_writable() const override { return wait_for(conn_.fd, POLLOUT, std::nullopt); }

    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        ssize_t n;
        do {
            n = ::recv(conn_.fd, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) conn_.started = true;
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(conn_.fd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(conn_.fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(conn_.fd, false, ip, port);
    }
    socket_t socket() const override { return conn_.fd; }

  private:
    Connection& conn_;
    Clock::time_point read_deadline_;
};

CallbackServer::CallbackServer(Clock::duration read_limit) : read_limit_(read_limit) {}

bool CallbackServer::process_and_close_socket(socket_t sock) {
    auto deadline = Clock::now() + read_limit_;
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    Connection conn{sock};
    bool ok = false;
    if (track(conn)) {
        Stream stream(conn, deadline);
        bool connection_closed = false;
        // One request per connection: the answer says "Connection: close".
        ok = process_request(stream, true, connection_closed, nullptr);
        untrack(conn);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

bool CallbackServer::track(Connection& conn) {
    std::lock_guard lock(mu_);
    if (phase_ == Phase::aborted) return false;
    if (phase_ == Phase::closing && !has_input(conn.fd)) return false;
    open_.insert(&conn);
    return true;
}

void CallbackServer::untrack(Connection& conn) {
    // Under the lock, so no shutdown() can reach a descriptor number that has
    // been closed and reused.
    std::lock_guard lock(mu_);
    open_.erase(&conn);
}

void CallbackServer::close_idle() {
    std::lock_guard lock(mu_);
    phase_ = Phase::closing;
    for (Connection* conn : open_) {
        if (!conn->started && !has_input(conn->fd)) ::shutdown(conn->fd, SHUT_RDWR);
    }
}

void CallbackServer::abort_all() {
    std::lock_guard lock(mu_);
    phase_ = Phase::aborted;
    for (Connection* conn : open_)
        ::shutdown(conn->fd, SHUT_RDWR);
}

} // namespace quon::pkg::oauth
