#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quon::pkg::oauth {

// The first line of an HTTP/1.x request.
struct RequestLine {
    std::string method;
    std::string target;
};

// Splits "METHOD TARGET HTTP/1.x"; nullopt when the line is not of that form.
std::optional<RequestLine> parseRequestLine(std::string_view line);

// Collects one request's head (the request line and the header fields, up to
// the blank line that ends them) from a non-blocking socket. It takes bytes
// off the socket only after looking at them, so nothing past the blank line
// is ever read: a body, however long it claims to be, stays in the socket.
class HeadReader {
  public:
    enum class Progress { more, done, too_large, closed };

    explicit HeadReader(std::size_t limit) : limit_(limit) {}

    // Takes what `fd` holds now (until it would block, the head is complete
    // or too long, or the peer has gone). `more`: the head is not complete.
    Progress readFrom(int fd);
    // Whether any byte has arrived yet.
    bool started() const { return !head_.empty(); }
    // The request line of a complete head.
    std::string_view firstLine() const;

  private:
    std::size_t limit_;
    std::string head_;
};

} // namespace quon::pkg::oauth
