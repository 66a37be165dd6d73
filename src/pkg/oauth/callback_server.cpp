/*
 * Runs the loopback HTTP receiver. Start binds a listening socket and creates a wake pipe, and a
 * thread runs serve, a poll loop over the pipe, the listener and every open Connection.
 * Connections owns each accepted socket and feeds its bytes to a HeadReader. Once the head is
 * complete, it builds a reply, through the route's handler for the configured path, and switches
 * the socket's poll interest from reading to writing until the reply is sent and the socket is
 * closed. shutdown stores a stop time under stop_mu_ and writes to the pipe to wake serve, which
 * then closes the listener and drops connections as deadlines pass.
 */
#include "pkg/oauth/callback_server.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "pkg/oauth/request_head.hpp"

namespace quon::pkg::oauth {

namespace {

using Clock = CallbackServer::Clock;
using Options = CallbackServer::Options;

// After running out of descriptors the listener stays readable; rather than
// spin on it, accepting rests for a moment.
constexpr auto accept_pause = std::chrono::milliseconds(100);

// Only statuses this file produces have their own phrase.
std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Unknown";
    }
}

Reply plainText(int status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text), {}};
}

// Content-Length gives the body size even when the body is left out for HEAD. "Connection: close"
// matches the socket being closed right after the reply.
std::string wireForm(const Reply& reply, bool with_body) {
    auto out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
                           "Connection: close\r\n\r\n",
                           reply.status, reasonPhrase(reply.status), reply.content_type,
                           reply.body.size());
    if (with_body) out += reply.body;
    return out;
}

// deadline is the time of acceptance plus header_limit and also bounds sending the reply. closed
// only marks the connection; sweep removes it later, so vectors are never erased while they are
// being looped over.
struct Connection {
    Connection(int fd, Clock::time_point deadline, std::size_t head_limit)
        : fd(fd), deadline(deadline), head(head_limit) {}

    int fd;
    Clock::time_point deadline;
    HeadReader head;
    std::string out; // the reply on the wire, once there is one
    std::size_t sent = 0;
    bool closed = false;

    // wireForm always yields at least a status line, so out is non-empty from respond onward.
    bool replying() const { return !out.empty(); }
};

// The open connections, oldest first, and what happens on each of them.
class Connections {
  public:
    explicit Connections(const Options& options) : options_(options) {}
    ~Connections() {
        for (auto& c : open_)
            ::close(c->fd);
    }

    bool empty() const { return open_.empty(); }

    void admit(int fd, Clock::time_point now) {
        // Evicting before the push keeps open_ at no more than max_connections entries.
        if (open_.size() >= options_.max_connections) evictOne();
        open_.push_back(
            std::make_unique<Connection>(fd, now + options_.header_limit, options_.max_head_bytes));
        // A request that is already queued is served before anything newer
        // can push its connection out.
        onReadable(*open_.back());
        sweep();
    }

    void addPollEntries(std::vector<pollfd>& fds) const {
        // Entries are added in the order of open_, which is what lets onEvents match ready[i] to
        // open_[i].
        for (const auto& c : open_)
            fds.push_back({c->fd, static_cast<short>(c->replying() ? POLLOUT : POLLIN), 0});
    }

    // `ready` holds the entries that addPollEntries added, in order.
    void onEvents(std::span<const pollfd> ready) {
        // Nothing may call admit or sweep between addPollEntries and this loop, because either
        // would shift open_ against the poll entries.
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if (ready[i].revents == 0) continue;
            Connection& c = *open_[i];
            // Hang-up and error events also arrive here as non-zero revents; readFrom or send then
            // report them.
            c.replying() ? flush(c) : onReadable(c);
        }
        sweep();
    }

    // Closes connections past their time, or all of them at `cut_off`.
    void expire(Clock::time_point now, std::optional<Clock::time_point> cut_off) {
        for (auto& c : open_) {
            // A stop time closes every connection once reached, whatever its own deadline is.
            if (now >= c->deadline || (cut_off && now >= *cut_off)) close(*c);
        }
        sweep();
    }

    std::optional<Clock::time_point> nextDeadline() const {
        std::optional<Clock::time_point> next;
        for (const auto& c : open_)
            next = next ? std::min(*next, c->deadline) : c->deadline;
        return next;
    }

  private:
    // Makes room: the oldest connection that has sent nothing goes first,
    // then the oldest one still sending its head, then the oldest of all.
    void evictOne() {
        // The first two searches skip connections that already have a reply queued. Only when
        // every connection is replying does the oldest one go regardless.
        auto it = std::ranges::find_if(
            open_, [](const auto& c) { return !c->replying() && !c->head.started(); });
        if (it == open_.end())
            it = std::ranges::find_if(open_, [](const auto& c) { return !c->replying(); });
        if (it == open_.end()) it = open_.begin();
        ::close((*it)->fd);
        open_.erase(it);
    }

    void onReadable(Connection& c) {
        // readFrom reports one of four outcomes: more bytes needed, the peer closed, the head grew
        // past max_head_bytes, or the head is complete.
        switch (c.head.readFrom(c.fd)) {
        case HeadReader::Progress::more:
            return;
        case HeadReader::Progress::closed:
            close(c);
            return;
        case HeadReader::Progress::too_large:
            respond(c, plainText(431, "431 Request Header Fields Too Large"), true);
            return;
        case HeadReader::Progress::done:
            break;
        }
        auto line = parseRequestLine(c.head.firstLine());
        if (!line) {
            respond(c, plainText(400, "400 Bad Request"), true);
            return;
        }
        std::string_view target = line->target;
        auto mark = target.find('?');
        // Any method is accepted; only HEAD gets the head of the reply without its body.
        bool with_body = line->method != "HEAD";
        // Only the part before '?' is compared, so "/callback?code=x" matches "/callback", while
        // "/callback/" gets 404.
        if (target.substr(0, mark) != options_.path) {
            respond(c, plainText(404, "404 page not found\n"), with_body);
            return;
        }
        // With no '?' the handler receives an empty query, the same as for a bare "/callback?".
        auto query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
        respond(c, options_.handler(query), with_body);
    }

    void respond(Connection& c, const Reply& reply, bool with_body) {
        c.out = wireForm(reply, with_body);
        flush(c);
        // after_sent runs after the first send attempt, even when part of the reply is still
        // queued for POLLOUT or sending failed.
        if (reply.after_sent) reply.after_sent();
    }

    // Sends what the socket takes now; the connection closes once all is out.
    void flush(Connection& c) {
        // Sends until the reply is out, retries on EINTR, and on EAGAIN returns with the
        // connection open for a later POLLOUT. A return of zero or any other error closes the
        // connection.
        while (c.sent < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                break;
            }
        }
        close(c);
    }

    static void close(Connection& c) {
        if (c.closed) return;
        ::close(c.fd);
        c.closed = true;
    }

    void sweep() {
        // This is the only place closed connections leave open_ and free their Connection.
        std::erase_if(open_, [](const auto& c) { return c->closed; });
    }

    const Options& options_;
    std::vector<std::unique_ptr<Connection>> open_;
};

enum class Accepted { all, out_of_descriptors };

// Drains the backlog until accept4 reports EAGAIN. EINTR and ECONNABORTED retry, and any other
// error is reported as out_of_descriptors so serve pauses accepting.
Accepted acceptPending(int listener, Connections& conns) {
    while (true) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            conns.admit(fd, Clock::now());
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Accepted::all;
        } else if (errno != EINTR && errno != ECONNABORTED) {
            return Accepted::out_of_descriptors;
        }
    }
}

// Rounds up so poll does not wake just before the deadline and spin. For example, 1.2 ms left
// gives 2 and a past time gives 0. The wait is capped at 60 s, and no deadline gives -1 (wait
// indefinitely).
int pollTimeout(Clock::time_point now, std::optional<Clock::time_point> until) {
    if (!until) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

} // namespace

CallbackServer::CallbackServer(Options options) : options_(std::move(options)) {}

CallbackServer::~CallbackServer() {
    // A zero grace cuts off every open connection on the serving thread's next pass.
    shutdown(Clock::duration::zero());
    for (int fd : {listener_, wake_read_, wake_write_}) {
        if (fd >= 0) ::close(fd);
    }
}

Result<std::unique_ptr<CallbackServer>> CallbackServer::Start(Options options) {
    std::unique_ptr<CallbackServer> srv(new CallbackServer(std::move(options)));
    // errno is read when the lambda is called, right after the call that failed.
    auto failed = [] { return fail("listen tcp 127.0.0.1:0: {}", errno_text(errno)); };
    // Every descriptor here is close-on-exec: the browser opener, started
    // later, must not keep the port open after the receiver is gone.
    srv->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (srv->listener_ < 0) return failed();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is zero, so the system picks the port, and getsockname reads it back into addr.
    if (::bind(srv->listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(srv->listener_, SOMAXCONN) != 0 ||
        ::getsockname(srv->listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return failed();
    srv->port_ = ntohs(addr.sin_port);

    int wake[2];
    // The pipe is non-blocking, so neither the write in shutdown nor the draining read in serve
    // can block.
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail("start server: {}", errno_text(errno));
    srv->wake_read_ = wake[0];
    srv->wake_write_ = wake[1];
    try {
        // The thread holds a raw pointer; the destructor calls shutdown, which joins the thread
        // before any member is destroyed.
        srv->thread_ = std::thread([raw = srv.get()] { raw->serve(); });
    } catch (const std::system_error& e) {
        return fail("start server: {}", e.what());
    }
    return srv;
}

void CallbackServer::shutdown(Clock::duration grace) {
    // A server whose thread was never started, or one that was already joined, returns here.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(stop_mu_);
        // The first call's grace wins; later calls do not move the stop time.
        if (!stop_by_) stop_by_ = Clock::now() + grace;
    }
    char wake = 1;
    // The write's result is ignored; a full pipe already means a wake-up is pending.
    [[maybe_unused]] auto ignored = ::write(wake_write_, &wake, 1);
    thread_.join();
}

void CallbackServer::serve() {
    Connections conns(options_);
    std::optional<Clock::time_point> stop_at;
    Clock::time_point accept_paused_until{};
    std::vector<pollfd> fds;

    while (true) {
        auto now = Clock::now();
        // Once the stop time is seen, it is cached and the lock is no longer taken.
        if (!stop_at) {
            std::lock_guard lock(stop_mu_);
            stop_at = stop_by_;
        }
        if (stop_at && listener_ >= 0) {
            // Connections the system completed before the stop count as
            // accepted: they get their grace like the others.
            acceptPending(listener_, conns);
            ::close(listener_);
            listener_ = -1;
        }
        conns.expire(now, stop_at);
        // Serving ends only once a stop is requested and every connection has gone.
        if (stop_at && conns.empty()) return;

        bool accepting = listener_ >= 0 && now >= accept_paused_until;
        fds.clear();
        fds.push_back({wake_read_, POLLIN, 0});
        // A negative descriptor makes poll skip the entry, so the listener keeps index 1 even
        // while accepting is paused.
        fds.push_back({accepting ? listener_ : -1, POLLIN, 0});
        conns.addPollEntries(fds);
        auto wake_at = earliest(conns.nextDeadline(), stop_at);
        // Waking at the end of the pause lets accepting resume even if nothing else happens.
        if (listener_ >= 0 && !accepting) wake_at = earliest(wake_at, accept_paused_until);

        int n = ::poll(fds.data(), fds.size(), pollTimeout(now, wake_at));
        // Any poll error other than EINTR ends serving; the Connections destructor then closes
        // every open socket.
        if (n < 0 && errno != EINTR) return;
        // A timeout or an interruption goes back to the top, where deadlines are checked.
        if (n <= 0) continue;
        if (fds[0].revents != 0) {
            char drain[64];
            // The pipe is emptied so it does not stay readable and wake every later poll.
            while (::read(wake_read_, drain, sizeof drain) > 0) {
            }
        }
        // Connection events are handled before new connections are accepted, because admit can
        // evict and sweep and would shift open_ against fds.
        conns.onEvents(std::span(fds).subspan(2));
        if (fds[1].revents != 0 && acceptPending(listener_, conns) != Accepted::all)
            accept_paused_until = Clock::now() + accept_pause;
    }
}

} // namespace quon::pkg::oauth
