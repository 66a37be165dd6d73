/*
 * Tests CallbackServer over raw sockets. A server with one route, /cb, echoes the query string,
 * and each case sends a hand-written request through exchange and compares every byte of the
 * response: status line, headers and body.
 */
#include "pkg/oauth/callback_server.hpp"

#include "pkg/oauth/raw_socket.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::oauth {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The handler replies with the query still escaped, as received. The head size limit comes from
// the caller, and heads must arrive within 5 s. After a failed start it returns null, with the
// failure recorded by EXPECT_TRUE.
std::unique_ptr<CallbackServer> startEcho(std::size_t max_head_bytes) {
    CallbackServer::Options options;
    options.path = "/cb";
    options.header_limit = 5s;
    options.max_head_bytes = max_head_bytes;
    options.handler = [](std::string_view query) {
        return Reply{200, "text/plain", "query=" + std::string(query), {}};
    };
    auto srv = CallbackServer::Start(std::move(options));
    EXPECT_TRUE(srv) << srv.error().message();
    return srv ? std::move(*srv) : nullptr;
}

TEST(CallbackServerTest, AnswersOnTheWire) {
    constexpr std::size_t limit = 256;
    auto srv = startEcho(limit);
    ASSERT_TRUE(srv);
    // Pages the server makes itself for errors use this layout, with a charset in the content
    // type, unlike the handler's reply, which keeps "text/plain" as given.
    auto plain = [](std::string_view status, std::string_view body) {
        return fmt::format("HTTP/1.1 {}\r\nContent-Type: text/plain; charset=utf-8\r\n"
                           "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                           status, body.size(), body);
    };
    // Exactly one byte over the limit, so that the server has read it all.
    std::string long_head = "GET /cb HTTP/1.1\r\nX: ";
    // Padding with 'x' to limit + 1 bytes, 257 here, leaves the head without its closing blank
    // line.
    long_head.resize(limit + 1, 'x');
    struct Case {
        std::string name;
        std::string request;
        std::string answer;
    };
    // Only the exact path /cb is routed, so /cb/ is not found, and HEAD keeps the Content-Length a
    // GET would have, 6, but sends no body.
    const Case cases[] = {
        {"the route with its query", "GET /cb?a=1&b=%20 HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 15\r\n"
         "Connection: close\r\n\r\nquery=a=1&b=%20"},
        {"HEAD gets no body", "HEAD /cb HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n"
         "Connection: close\r\n\r\n"},
        {"another path", "GET /cb/ HTTP/1.1\r\n\r\n",
         plain("404 Not Found", "404 page not found\n")},
        {"not a request line", "hello there\r\n\r\n", plain("400 Bad Request", "400 Bad Request")},
        {"head too long", long_head,
         plain("431 Request Header Fields Too Large", "431 Request Header Fields Too Large")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(srv->port(), c.request), c.answer);
    }
}

} // namespace
} // namespace quon::pkg::oauth
