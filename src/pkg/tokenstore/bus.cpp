/*
 * Drives one private session bus connection by hand over a non-blocking unix socket. Outgoing
 * bytes gather in out_: first the handshake and Hello, then each encoded call. send() pushes what
 * the socket takes at once. collect() runs exchange(), which polls, sends the rest, reads into
 * in_, checks the handshake answer and files each reply under its serial in awaited_. The first
 * failure is kept in failed_ and given to every call still waiting, but a timeout or an ended
 * context clears it for later calls.
 */
#include "pkg/tokenstore/bus.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/files.hpp"

namespace quon::pkg::tokenstore {

namespace {

// Each read grows in_ by this much and then shrinks it back to what arrived.
constexpr std::size_t kReadChunk = 64 * 1024;
// A handshake line longer than this is no D-Bus server talking.
constexpr std::size_t kMaxAuthLine = 16 * 1024;
// How often a wait looks whether the caller's context has ended it: the
// context has no descriptor to poll.
constexpr int kContextCheckMs = 50;

// EXTERNAL authentication as this user (the bus checks it against the
// socket's credentials), then straight on to messages.
std::string handshake() {
    // EXTERNAL takes the uid as decimal text, sent hex-encoded byte by byte: uid 1000 becomes
    // "31303030".
    const std::string uid = std::to_string(::geteuid());
    std::string hex;
    for (unsigned char c : uid)
        hex += fmt::format("{:02x}", c);
    // The explicit length 15 keeps the leading NUL, the credentials byte the bus expects before
    // any text. BEGIN follows without waiting for OK; readHandshake checks the answer later.
    return std::string("\0AUTH EXTERNAL ", 15) + hex + "\r\nBEGIN\r\n";
}

// Both name and text start as the error name. When the body's signature begins with a string, that
// first string replaces the text.
CallError errorReply(const dbus::Message& m) {
    CallError e;
    e.name = m.error_name;
    e.text = m.error_name;
    if (m.signature.starts_with('s')) {
        auto r = m.bodyReader();
        if (auto text = r.string()) e.text = std::string(*text);
    }
    return e;
}

} // namespace

int Deadline::remaining_ms() const {
    const auto left = at - std::chrono::steady_clock::now();
    // Rounding up keeps a sub-millisecond remainder waitable: 0.3 ms left gives 1, not 0, so
    // exchange does not report a timeout early.
    if (left <= left.zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

dbus::MethodCall Method(std::string destination, std::string path, std::string interface,
                        std::string member, std::string signature) {
    return dbus::MethodCall{std::move(destination), std::move(path),      std::move(interface),
                            std::move(member),      std::move(signature), {}};
}

// Queues the handshake and Hello before any call, so the first sendSome sends them in one write
// with the first calls. Hello takes serial 1 and calls start at 2.
Bus::Bus(BusEndpoint endpoint) : endpoint_(std::move(endpoint)) {
    out_ = handshake() + dbus::Encode(Method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "Hello"),
                                      kHelloSerial);
}

Result<Bus> Bus::connect(BusEndpoint endpoint) {
    // Buses reached other ways than a unix socket (tcp:, unixexec:) do not
    // accept this user's credentials anyway.
    if (endpoint.fd < 0) return fail("connect to the session bus: it has no unix socket address");
    return Bus(std::move(endpoint));
}

CallError Bus::broken(std::string text) const {
    return CallError{"", std::move(text), false, !ready_};
}

// Each call is registered in awaited_ without a reply before its bytes are queued, so exchange
// knows it is outstanding. After a failure the calls are still queued and registered, and collect
// answers them with that failure.
std::vector<std::uint32_t> Bus::send(std::span<const dbus::MethodCall* const> calls) {
    std::vector<std::uint32_t> serials;
    for (const dbus::MethodCall* call : calls) {
        serials.push_back(next_serial_);
        awaited_.emplace(next_serial_, std::nullopt);
        out_ += dbus::Encode(*call, next_serial_++);
    }
    if (!failed_) failed_ = sendSome();
    return serials;
}

std::vector<CallResult> Bus::collect(std::span<const std::uint32_t> serials,
                                     const Deadline& deadline) {
    if (!failed_) failed_ = exchange(serials, deadline);

    std::vector<CallResult> results;
    for (std::uint32_t serial : serials) {
        // extract removes the entry, so awaited_ holds only uncollected calls. A reply that
        // arrives after its call was collected, such as after a timeout, finds no entry and
        // fileMessages drops it.
        auto node = awaited_.extract(serial);
        std::optional<dbus::Message> reply = node ? std::move(node.mapped()) : std::nullopt;
        if (reply && reply->type == dbus::MessageType::error)
            results.emplace_back(std::unexpected(errorReply(*reply)));
        else if (reply)
            results.emplace_back(std::move(*reply));
        else
            results.emplace_back(std::unexpected(*failed_));
    }
    // A timeout or the caller's leaving ends these calls only; the
    // connection is still good.
    if (failed_ && (failed_->timed_out || failed_->abandoned)) failed_.reset();
    return results;
}

std::vector<CallResult> Bus::callAll(std::span<const dbus::MethodCall* const> calls,
                                     const Deadline& deadline) {
    const auto serials = send(calls);
    return collect(serials, deadline);
}

CallResult Bus::call(const dbus::MethodCall& call, const Deadline& deadline) {
    const dbus::MethodCall* one = &call;
    return std::move(callAll({&one, 1}, deadline).front());
}

// As much of the queue as the socket takes now: the connection's failure,
// if it has failed.
std::optional<CallError> Bus::sendSome() {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal. MSG_DONTWAIT
    // leaves what did not fit in out_ for exchange to send once poll reports POLLOUT.
    const ssize_t sent =
        ::send(endpoint_.fd, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // EAGAIN and EINTR mean nothing went out this time; they do not mean the connection is broken.
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return broken(errno_text(errno));
    if (sent > 0) out_.erase(0, static_cast<std::size_t>(sent));
    return std::nullopt;
}

std::optional<CallError> Bus::exchange(std::span<const std::uint32_t> serials,
                                       const Deadline& deadline) {
    // True while any of serials is registered and still has no reply. Serials that are not
    // registered do not keep the loop going.
    auto waiting = [&] {
        for (std::uint32_t serial : serials)
            if (auto it = awaited_.find(serial); it != awaited_.end() && !it->second) return true;
        return false;
    };
    const int fd = endpoint_.fd;
    while (waiting()) {
        if (auto e = deadline.ctx.err()) return CallError{"", e->message(), false, !ready_, *e};
        const int left = deadline.remaining_ms();
        if (left == 0) return CallError{"", "", true, !ready_};
        // POLLOUT is requested only while bytes are queued, because an idle writable socket would
        // wake poll every time.
        pollfd p{fd, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
        // Each poll waits at most 50 ms so an ended context is noticed soon: with 2000 ms left,
        // each round waits 50 ms and then checks the context again.
        if (::poll(&p, 1, std::min(left, kContextCheckMs)) < 0) {
            if (errno == EINTR) continue;
            return broken(errno_text(errno));
        }
        if (!out_.empty() && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            if (auto e = sendSome()) return e;
        }
        // POLLERR and POLLHUP also lead to a read, so the failure shows up as a zero-length read
        // or an errno.
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            const std::size_t had = in_.size();
            in_.resize(had + kReadChunk);
            const ssize_t got = ::recv(fd, in_.data() + had, kReadChunk, MSG_DONTWAIT);
            in_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
            if (got == 0) return broken("the bus closed the connection");
            if (got < 0 && errno != EAGAIN && errno != EINTR) return broken(errno_text(errno));
            if (!authenticated_) {
                if (auto e = readHandshake()) return e;
            }
            // This is a second check, not an else: the read that completes the handshake may
            // already hold the first messages after the OK line.
            if (authenticated_) {
                if (auto e = fileMessages()) return e;
            }
        }
    }
    return std::nullopt;
}

std::optional<CallError> Bus::readHandshake() {
    const auto end = in_.find("\r\n");
    if (end == std::string::npos) {
        // Until a full line arrives, keeps waiting, unless more than kMaxAuthLine bytes came
        // without one.
        if (in_.size() > kMaxAuthLine) return broken("the bus sent no handshake answer");
        return std::nullopt;
    }
    // Anything other than OK and the bus's id, such as REJECTED, ends the connection. BEGIN was
    // already sent, so nothing is written back.
    if (!in_.starts_with("OK ")) return broken("the bus did not accept this user");
    // Drops only the answer line and its CRLF; the bytes after it are the first messages.
    in_.erase(0, end + 2);
    authenticated_ = true;
    return std::nullopt;
}

std::optional<CallError> Bus::fileMessages() {
    while (in_.size() >= dbus::kFixedHeader) {
        // The fixed header alone gives the whole message's size. A partial message stays in in_
        // until a later read completes it.
        auto length = dbus::MessageLength(in_);
        if (!length) return broken(length.error().message());
        if (in_.size() < *length) break;
        auto message = dbus::ParseMessage(std::string_view(in_).substr(0, *length));
        // The bytes are erased before the parse result is checked; if parsing failed, the
        // connection is treated as broken either way.
        in_.erase(0, *length);
        if (!message) return broken(message.error().message());
        const bool answer = message->type == dbus::MessageType::method_return ||
                            message->type == dbus::MessageType::error;
        if (!answer || !message->reply_serial) continue; // signals such as NameAcquired
        // The reply to Hello only marks the bus ready. An error answer to Hello ends the
        // connection.
        if (*message->reply_serial == kHelloSerial) {
            if (message->type == dbus::MessageType::error) return broken(errorReply(*message).text);
            ready_ = true;
            continue;
        }
        if (auto it = awaited_.find(*message->reply_serial); it != awaited_.end())
            it->second = std::move(*message);
    }
    return std::nullopt;
}

} // namespace quon::pkg::tokenstore
