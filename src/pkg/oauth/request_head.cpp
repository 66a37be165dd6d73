#include "pkg/oauth/request_head.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace quon::pkg::oauth {

namespace {

// Where the blank line that ends a head is, counting its line break: after
// "\n\r\n" or "\n\n" (a bare LF ends lines too), searching from `from`.
std::size_t endOfHead(std::string_view text, std::size_t from) {
    for (auto lf = text.find('\n', from); lf != std::string_view::npos;
         lf = text.find('\n', lf + 1)) {
        auto rest = text.substr(lf + 1);
        if (rest.starts_with('\n')) return lf + 2;
        if (rest.starts_with("\r\n")) return lf + 3;
    }
    return std::string_view::npos;
}

bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

std::optional<RequestLine> parseRequestLine(std::string_view line) {
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto method = line.substr(0, first);
    auto target = line.substr(first + 1, second - first - 1);
    auto version = line.substr(second + 1);
    if (method.empty() || !std::ranges::all_of(method, isTokenChar)) return std::nullopt;
    if (!target.starts_with('/') ||
        std::ranges::any_of(target, [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return std::nullopt;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    return RequestLine{std::string(method), std::string(target)};
}

HeadReader::Progress HeadReader::readFrom(int fd) {
    char buf[4096];
    while (true) {
        // One byte beyond the limit tells a head that is too long.
        std::size_t want = std::min(sizeof buf, limit_ + 1 - head_.size());
        ssize_t n = ::recv(fd, buf, want, MSG_PEEK);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::more;
        if (n <= 0) return Progress::closed;

        auto seen = head_.size();
        head_.append(buf, static_cast<std::size_t>(n));
        auto end = endOfHead(head_, seen < 2 ? 0 : seen - 2);
        auto take = end == std::string::npos ? static_cast<std::size_t>(n) : end - seen;
        // The bytes were looked at; now take exactly those that belong to
        // the head. They are already queued, so this cannot come up short.
        ssize_t got;
        do {
            got = ::recv(fd, buf, take, 0);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(take)) return Progress::closed;

        if (end != std::string::npos) {
            head_.resize(end);
            return end <= limit_ ? Progress::done : Progress::too_large;
        }
        if (head_.size() > limit_) return Progress::too_large;
    }
}

std::string_view HeadReader::firstLine() const {
    std::string_view line(head_);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

} // namespace quon::pkg::oauth
