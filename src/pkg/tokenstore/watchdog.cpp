/*
 * Runs a helper thread that waits out the timeout unless the destructor asks it to stop first;
 * only on timeout does it set fired and cancel the GCancellable.
 */
#include "pkg/tokenstore/watchdog.hpp"

namespace quon::pkg::tokenstore {

Watchdog::Watchdog(std::chrono::milliseconds timeout)
    : timeout_(timeout), cancellable_(secret_lib().g_cancellable_new()), thread_([this, timeout] {
          std::unique_lock lock(mu_);
          // With a predicate, wait_for returns true only when stop_ was set, so spurious wakeups
          // neither fire nor end the wait early.
          if (cv_.wait_for(lock, timeout, [this] { return stop_; })) return;
          fired_ = true;
          secret_lib().g_cancellable_cancel(cancellable_.get());
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
}

} // namespace quon::pkg::tokenstore
