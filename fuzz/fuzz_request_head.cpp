// Sends arbitrary bytes, cut into pieces, to the loopback receiver's request
// head reader through a socket pair. It must take exactly the head (up to
// and including the first blank line) and nothing after it, never more than
// its limit plus one byte, and the request line parser must cope with
// whatever the head holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "pkg/oauth/request_head.hpp"

namespace {

using quon::pkg::oauth::HeadReader;
using Progress = HeadReader::Progress;

constexpr std::size_t limit = 1024;

void check(bool ok) {
    if (!ok) std::abort();
}

// Where the head ends in `input` if it is complete there: after the first
// "\n\n" or "\n\r\n", whichever comes first.
std::size_t headEnd(std::string_view input) {
    auto lf_lf = input.find("\n\n");
    auto lf_crlf = input.find("\n\r\n");
    return std::min(lf_lf == std::string_view::npos ? lf_lf : lf_lf + 2,
                    lf_crlf == std::string_view::npos ? lf_crlf : lf_crlf + 3);
}

std::string drain(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the client sends.
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    input = input.substr(0, 16 * 1024); // well inside the socket's buffer

    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    HeadReader reader(limit);
    Progress progress = Progress::more;
    std::size_t written = 0;
    while (progress == Progress::more && written < input.size()) {
        auto n = std::min(piece, input.size() - written);
        check(::write(fds[1], input.data() + written, n) == static_cast<ssize_t>(n));
        written += n;
        progress = reader.readFrom(fds[0]);
    }
    if (progress == Progress::more) {
        ::shutdown(fds[1], SHUT_WR);
        progress = reader.readFrom(fds[0]);
    }
    const std::size_t taken = written - drain(fds[0]).size();
    ::close(fds[0]);
    ::close(fds[1]);

    const auto end = headEnd(input);
    switch (progress) {
    case Progress::done:
        check(end == taken && taken <= limit);
        if (auto line = quon::pkg::oauth::parseRequestLine(reader.firstLine()))
            check(!line->method.empty() && line->target.starts_with('/'));
        break;
    case Progress::too_large:
        check(taken == limit + 1 && (end == std::string_view::npos || end > limit));
        break;
    case Progress::closed:
        check(taken == written && (end == std::string_view::npos || end > written));
        break;
    case Progress::more:
        check(false); // the client has gone: the reader must have seen it
    }
    return 0;
}
