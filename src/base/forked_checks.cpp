/*
 * Runs a yes/no test in forked worker processes, each joined to this process by a Unix stream
 * socket pair: the parent keeps fds[0] and the worker keeps fds[1]. Send frames a batch as one
 * length-prefixed message of length-prefixed texts. serve reads such messages until end of file
 * and writes back one message holding an answer byte for each text, which Receive reads. Because
 * every message carries its length, answers on a socket line up with batches in the order they
 * were sent. The destructor closes every socket first, which ends each worker's read loop, and
 * then reaps the workers.
 */
#include "base/forked_checks.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/files.hpp"

namespace quon {

namespace {

// Messages are a 4-byte length in host order and that many bytes: a
// request holds each text as its length and bytes, an answer one byte per
// text.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a worker that has gone fail with EPIPE instead of raising
        // SIGPIPE.
        const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// False at end of file or on an error; `errno` is 0 at a clean end.
bool readAll(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const auto n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Setting errno to 0 lets Receive tell a worker that closed its end, even partway
            // through a message, apart from a read error.
            if (n == 0) errno = 0;
            return false;
        }
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void appendSize(std::string& out, std::uint32_t n) {
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

bool readMessage(int fd, std::string& message) {
    std::uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
    // A size of 0 reads nothing and succeeds, giving an empty message.
    message.resize(size);
    return readAll(fd, message.data(), size);
}

[[noreturn]] void serve(int fd, const ForkedChecks::Test& test) {
    std::string request;
    std::string answer;
    while (readMessage(fd, request)) {
        answer.clear();
        // Reserves four bytes for the answer count, which is filled in after the loop.
        appendSize(answer, 0);
        std::string_view rest = request;
        std::uint32_t count = 0;
        // A stated size larger than what remains is cut by substr to the remaining bytes, and one
        // to three trailing bytes are ignored.
        while (rest.size() >= sizeof(std::uint32_t)) {
            std::uint32_t size = 0;
            std::memcpy(&size, rest.data(), sizeof size);
            rest.remove_prefix(sizeof size);
            const auto text = rest.substr(0, size);
            rest.remove_prefix(text.size());
            answer.push_back(test(text) ? 1 : 0);
            ++count;
        }
        // The count doubles as the message length, because there is one answer byte per text;
        // three texts give a prefix of 3 followed by three bytes.
        std::memcpy(answer.data(), &count, sizeof count);
        if (!writeAll(fd, answer)) break;
    }
    ::_exit(0);
}

} // namespace

Result<std::unique_ptr<ForkedChecks>> ForkedChecks::Start(unsigned workers, Test test) {
    std::unique_ptr<ForkedChecks> pool(new ForkedChecks());
    // Forks one worker even when workers is 0.
    for (unsigned i = 0; i < std::max(1u, workers); ++i) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return fail("start checks: socketpair: {}", errno_text(errno));
        const pid_t pid = ::fork();
        if (pid < 0) {
            const int e = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            return fail("start checks: fork: {}", errno_text(e));
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::signal(SIGINT, SIG_IGN);
            // This process's ends of the earlier workers' connections: kept
            // open here, they would keep those workers from seeing the end.
            for (const auto& w : pool->workers_)
                ::close(w.fd);
            ::close(fds[0]);
            serve(fds[1], test);
        }
        ::close(fds[1]);
        pool->workers_.push_back({pid, fds[0]});
    }
    return pool;
}

ForkedChecks::~ForkedChecks() {
    // Closing every socket before any waitpid lets all workers see end of file and exit together
    // rather than one after another.
    for (auto& w : workers_)
        ::close(w.fd);
    for (auto& w : workers_) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

Status ForkedChecks::Send(unsigned w, std::span<const std::string_view> texts) {
    std::string message;
    appendSize(message, 0);
    for (auto text : texts) {
        appendSize(message, static_cast<std::uint32_t>(text.size()));
        message += text;
    }
    // The length excludes its own four bytes; for the texts "ab" and "" it is 4+2+4 = 10.
    const auto size = static_cast<std::uint32_t>(message.size() - sizeof(std::uint32_t));
    std::memcpy(message.data(), &size, sizeof size);
    // at() throws std::out_of_range for a worker index past the end.
    if (!writeAll(workers_.at(w).fd, message))
        return fail("check worker {}: {}", w + 1, errno_text(errno));
    return {};
}

Result<std::vector<char>> ForkedChecks::Receive(unsigned w) {
    std::string message;
    if (!readMessage(workers_.at(w).fd, message)) {
        // An errno of 0 comes from readAll reaching end of file, meaning the worker closed its
        // end.
        if (errno == 0) return fail("check worker {} ended unexpectedly", w + 1);
        return fail("check worker {}: {}", w + 1, errno_text(errno));
    }
    // The message is the answers themselves: one byte a text, its length
    // the count.
    return std::vector<char>(message.begin(), message.end());
}

} // namespace quon
