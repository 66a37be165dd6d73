#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.hpp"

namespace quon::pkg::oauth {

// What the route's handler answers to one request.
struct Reply {
    int status = 200;
    std::string content_type;
    std::string body;
    // Runs once the reply has been handed to the connection.
    std::function<void()> after_sent;
};

// A small HTTP/1.x server on 127.0.0.1 with a single route. It only ever
// reads a request's line and header fields, never a body, and answers every
// request with "Connection: close". One thread serves all connections
// without blocking on any of them, so a silent or trickling client cannot
// hold up the others; the number of open connections is bounded, and when
// it is reached the longest-silent connection makes room for the new one.
class CallbackServer {
  public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::string path; // matched exactly; other paths get 404
        std::function<Reply(std::string_view query)> handler;
        Clock::duration header_limit; // for the whole head, from acceptance
        std::size_t max_head_bytes = 64 * 1024;
        std::size_t max_connections = 64;
    };

    // Binds 127.0.0.1 on a port of the system's choosing and starts serving.
    // Fails with "listen tcp 127.0.0.1:0: REASON".
    static Result<std::unique_ptr<CallbackServer>> Start(Options options);

    ~CallbackServer();
    CallbackServer(const CallbackServer&) = delete;
    CallbackServer& operator=(const CallbackServer&) = delete;

    int port() const { return port_; }

    // Stops listening at once. Connections accepted before may still send
    // their request and receive the answer within `grace`; whatever is open
    // then is cut off. Returns when serving has ended; later calls do nothing.
    void shutdown(Clock::duration grace);

  private:
    explicit CallbackServer(Options options);
    void serve();

    Options options_;
    int listener_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    int port_ = 0;
    std::thread thread_;

    std::mutex stop_mu_;
    std::optional<Clock::time_point> stop_by_;
};

} // namespace quon::pkg::oauth
