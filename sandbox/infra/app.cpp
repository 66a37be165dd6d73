/*
 * Implements the stop flag as a mutex-guarded bool plus a condition variable, so waiting handlers
 * wake as soon as stop() runs.
 */
#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

void Stopper::stop() {
    {
        std::lock_guard lock(mu_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool Stopper::stopped() const {
    std::lock_guard lock(mu_);
    return stopped_;
}

bool Stopper::wait_for(std::chrono::milliseconds d) const {
    std::unique_lock lock(mu_);
    // cv_.wait_for yields the predicate's value, so negating it gives true only when the full time
    // passed.
    return !cv_.wait_for(lock, d, [this] { return stopped_; });
}

void Stopper::wait() const {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return stopped_; });
}

} // namespace quon::sandbox
