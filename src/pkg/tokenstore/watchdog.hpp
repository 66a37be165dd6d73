#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pkg/tokenstore/glib_ptr.hpp"

namespace quon::pkg::tokenstore {

// Cancels its GCancellable once `timeout` has passed, so a synchronous GLib
// call that waits on a stalled peer returns instead of hanging. The blocking
// call runs on the caller's thread; this one only waits for the deadline.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::milliseconds timeout);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool fired() const { return fired_.load(); }
    std::chrono::milliseconds timeout() const { return timeout_; }

  private:
    std::chrono::milliseconds timeout_;
    GObjectPtr<GCancellable> cancellable_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_; // last: starts after the members above exist
};

} // namespace quon::pkg::tokenstore
