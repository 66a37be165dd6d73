#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.hpp"

namespace quon {

// Cancellation and deadline handed to everything that waits: HTTP transfers,
// child processes, the loopback wait. Copies share the same state; a context
// made by with_timeout/with_cancel is done when its parent is done.
class Context {
  public:
    using Clock = std::chrono::steady_clock;

    // A context that is never cancelled and has no deadline.
    static Context background();

    // A child that is also done when `timeout` has passed.
    Context with_timeout(Clock::duration timeout) const;
    // A child with its own cancel switch (see cancel()).
    Context with_cancel() const;

    // Cancels this context and every child made from it. Async-signal-safe.
    void cancel() const;

    bool done() const;
    // The reason once done: "context canceled" (ErrorId::canceled) or
    // "context deadline exceeded" (ErrorId::deadline_exceeded).
    std::optional<Error> err() const;
    // The earliest deadline of this context and its ancestors.
    std::optional<Clock::time_point> deadline() const;

    // Sleeps up to `d`; returns early (false) when the context is done.
    bool sleep_for(Clock::duration d) const;

  private:
    struct State;
    explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

Error canceled_error();
Error deadline_error();

} // namespace quon
