#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace quon::pkg::http {

struct Header {
    std::string name;
    std::string value;
};
// In sending order; a name may repeat.
using Headers = std::vector<Header>;

// Which redirects a request follows.
enum class Redirects {
    follow,      // any http(s) redirect, at most 10
    same_origin, // only to the request's own scheme, host and port; any other fails
};

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // Requests whose body is a secret (a refresh token, an authorization
    // code) stay on their origin: on a 307 or 308 the body would be sent on.
    Redirects redirects = Redirects::follow;
    // Headers whose values take a while to find (a token kept in the
    // keyring), added after `headers`: asked for once, when the connection
    // is set up and the request is about to be written, so that finding
    // them and connecting (name lookup, TCP, TLS) happen at the same time.
    // An error ends the request before anything is sent, and Do returns it
    // as it is.
    std::function<Result<Headers>()> late_headers;
    // The most the answer may hold in memory when it is bigger than answers
    // go (a database export); 0 keeps the client's limit.
    std::size_t body_limit = 0;
};

struct Response {
    int status = 0;
    Headers headers; // of the final answer after redirects
    std::string body;

    // The first value of a header, case-insensitively; empty when absent.
    std::string header(std::string_view name) const;
};

// Where a streamed answer body goes (downloads). `accept` sees the final
// answer's status and headers before its first body byte and tells whether
// the body is streamed to `write` (true) or kept in Response::body as usual
// (false: an error answer whose text the caller wants). Without `accept`
// every body is streamed; without `write` every body is kept, and `accept`
// only hears of the answer. An error from `write` stops the transfer and is
// returned by Do. `kept` is told the size of each piece of a body kept in
// memory (a progress display).
struct BodySink {
    std::function<bool(int status, const Headers& headers)> accept;
    std::function<Status(std::string_view chunk)> write;
    std::function<void(std::size_t bytes)> kept;
};

// The most a body held in memory may hold, counted after decompression.
// Streamed bodies have no limit.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;

class ExchangeLog;

// A plain HTTP(S) client on libcurl. TLS verification is always on;
// SSL_CERT_FILE / SSL_CERT_DIR name a private CA, and the usual proxy
// variables (HTTPS_PROXY, NO_PROXY, ...) are honoured. Redirects are followed
// (at most 10, http and https only); an Authorization header never follows a
// redirect to another host. One client keeps its connections alive between
// requests, so reuse it for a run of calls. With a debug log set for the
// process (debug_log.hpp) every exchange is written to it.
class Client {
  public:
    // `timeout` bounds each request as a whole (connect, redirects, body);
    // zero means no limit of the client's own. A body held in memory that
    // grows beyond `body_limit` bytes ends the request with an error.
    explicit Client(std::chrono::milliseconds timeout = std::chrono::seconds(30),
                    std::size_t body_limit = kMaxBodyBytes);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request. Failures are transport errors ("Get \"URL\": reason";
    // ErrorId::not_sent when no connection could be made), the context's
    // cancellation or deadline, or the client's time-out; any HTTP status is
    // a Response. A body streamed to `sink` leaves Response::body empty.
    Result<Response> Do(const Context& ctx, const Request& req, const BodySink* sink = nullptr);

    std::chrono::milliseconds timeout() const { return timeout_; }
    std::size_t body_limit() const { return body_limit_; }

  private:
    Result<Response> perform(const Context& ctx, const Request& req, const BodySink* sink,
                             ExchangeLog* log);

    struct Handles;
    std::chrono::milliseconds timeout_;
    std::size_t body_limit_;
    std::unique_ptr<Handles> handles_;
};

// The standard reason phrase of a status code ("Not Found"); empty if none.
std::string_view StatusText(int code);

} // namespace quon::pkg::http
