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

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
};

struct Response {
    int status = 0;
    Headers headers; // of the final answer after redirects
    std::string body;

    // The first value of a header, case-insensitively; empty when absent.
    std::string header(std::string_view name) const;
};

// Receives the body in pieces when a caller streams it (downloads); an error
// stops the transfer and is returned by Do.
using BodySink = std::function<Status(std::string_view chunk)>;

// A plain HTTP(S) client on libcurl. TLS verification is always on;
// SSL_CERT_FILE / SSL_CERT_DIR name a private CA, and the usual proxy
// variables (HTTPS_PROXY, NO_PROXY, ...) are honoured. Redirects are followed
// (at most 10, http and https only); an Authorization header never follows a
// redirect to another host. One client keeps its connections alive between
// requests, so reuse it for a run of calls.
class Client {
  public:
    // `timeout` bounds each request as a whole (connect, redirects, body);
    // zero means no limit of the client's own.
    explicit Client(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request. Failures are transport errors ("Get \"URL\": reason"),
    // the context's cancellation or deadline, or the client's time-out; any
    // HTTP status is a Response. With a sink the body is streamed to it and
    // Response::body stays empty.
    Result<Response> Do(const Context& ctx, const Request& req, const BodySink& sink = {});

    std::chrono::milliseconds timeout() const { return timeout_; }

  private:
    struct Handles;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Handles> handles_;
};

// The standard reason phrase of a status code ("Not Found"); empty if none.
std::string_view StatusText(int code);

} // namespace quon::pkg::http
