/*
 * Holds cancellation and deadline state in a shared State, with each child made by with_timeout or
 * with_cancel keeping a shared pointer to its parent's State. cancel() sets only its own flag,
 * while err(), done() and deadline() walk the chain up to the root, so a cancelled or expired
 * ancestor ends every descendant but never the other way round. sleep_for polls done() rather than
 * waiting on a notification.
 */
#include "base/context.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quon {

struct Context::State {
    std::shared_ptr<State> parent;
    std::atomic<bool> canceled{false};
    std::optional<Clock::time_point> deadline;
};

// The flag is stored from cancel(), which may run in a signal handler, so the atomic must not fall
// back to a lock.
static_assert(std::atomic<bool>::is_always_lock_free, "cancel() must be signal-safe");

Error canceled_error() {
    return Error("context canceled", ErrorId::canceled);
}
Error deadline_error() {
    return Error("context deadline exceeded", ErrorId::deadline_exceeded);
}

Context Context::background() {
    return Context(std::make_shared<State>());
}

Context Context::with_timeout(Clock::duration timeout) const {
    auto child = std::make_shared<State>();
    child->parent = state_;
    child->deadline = Clock::now() + timeout;
    return Context(child);
}

Context Context::with_cancel() const {
    auto child = std::make_shared<State>();
    child->parent = state_;
    return Context(child);
}

void Context::cancel() const {
    state_->canceled.store(true);
}

std::optional<Error> Context::err() const {
    auto now = Clock::now();
    for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
        if (s->canceled.load()) return canceled_error();
    }
    // Cancellation takes precedence: with both a cancel and a passed deadline, err() reports
    // "context canceled".
    if (auto d = deadline(); d && now >= *d) return deadline_error();
    return std::nullopt;
}

bool Context::done() const {
    return err().has_value();
}

std::optional<Context::Clock::time_point> Context::deadline() const {
    std::optional<Clock::time_point> earliest;
    for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
        // A child's timeout never extends its parent's: the earliest deadline on the chain wins.
        if (s->deadline && (!earliest || *s->deadline < *earliest)) earliest = s->deadline;
    }
    return earliest;
}

bool Context::sleep_for(Clock::duration d) const {
    // Polling keeps cancel() signal-safe (no condition variable to notify);
    // 10 ms is far below anything a person notices.
    constexpr auto tick = std::chrono::milliseconds(10);
    auto until = Clock::now() + d;
    while (true) {
        if (done()) return false;
        auto now = Clock::now();
        if (now >= until) return true;
        // Each nap is at most 10 ms, so a cancel is noticed within about one tick; a zero or
        // negative d returns true at once unless already done.
        std::this_thread::sleep_for(std::min<Clock::duration>(tick, until - now));
    }
}

} // namespace quon
