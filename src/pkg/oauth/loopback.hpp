#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace quon::pkg::oauth {

// What one redirect to /callback brought back: a code, or the failure.
struct CodeResult {
    std::string Code;
    std::optional<Error> Err;
};

class CallbackServer;

// One-shot receiver of the authorization server's redirect on 127.0.0.1.
// Not reused: every sign-in starts a fresh one on a fresh port.
class Loopback {
  public:
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    int Port() const { return port; }
    // The redirect URI: "http://127.0.0.1:PORT/callback".
    std::string URL() const;

    // Blocks until the first redirect's result arrives, `ctx` is done, or
    // `timeout` (5 minutes when zero or less) passes; then shuts down.
    Result<std::string> Wait(const Context& ctx, std::chrono::steady_clock::duration timeout);

    // Shuts the receiver down; a no-op once it has been shut down.
    void Close();

  private:
    friend Result<std::unique_ptr<Loopback>> StartLoopback(std::string_view state);

    explicit Loopback(std::string_view expected_state);
    // The one-slot hand-off: the first result stays, later ones are dropped.
    void deliver(CodeResult result);
    void shutdown();

    int port = 0;
    std::unique_ptr<CallbackServer> srv;

    // resultCh: one slot filled at most once.
    std::mutex result_mu;
    std::condition_variable result_cv;
    std::optional<CodeResult> resultCh;

    const std::string state;
    std::once_flag once;
};

// Binds 127.0.0.1 on a port of the system's choosing and serves /callback in
// the background. `state` is the value the redirect must carry back; an
// empty one is not checked. Bind failures read "bind loopback: ...".
Result<std::unique_ptr<Loopback>> StartLoopback(std::string_view state);

} // namespace quon::pkg::oauth
