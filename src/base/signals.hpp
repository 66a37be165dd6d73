#pragma once

#include "base/context.hpp"

namespace quon {

// The process's signal handling while a command runs. SIGINT, SIGTERM and
// SIGHUP (a closed terminal) cancel `ctx`, so whatever waits returns with a
// cancellation error and cleans up after itself (temporary files, children);
// the same signal a second time ends the process the default way. SIGXFSZ is ignored:
// a write beyond the file size limit (ulimit -f) then fails with "File too
// large" and takes the same clean-up path instead of killing the process
// mid-write. The destructor restores the default handling.
class CancelOnSignals {
  public:
    explicit CancelOnSignals(Context* ctx);
    ~CancelOnSignals();
    CancelOnSignals(const CancelOnSignals&) = delete;
    CancelOnSignals& operator=(const CancelOnSignals&) = delete;
};

} // namespace quon
