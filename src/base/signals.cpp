/*
 * Lets one Context be cancelled from SIGINT, SIGTERM or SIGHUP while a CancelOnSignals object
 * lives, through a file-wide atomic pointer that the handler reads; the destructor restores
 * default handling and clears the pointer.
 */
#include "base/signals.hpp"

#include <atomic>
#include <csignal>

namespace quon {

namespace {

constexpr int kCancelling[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<Context*> g_context{nullptr};

extern "C" void on_cancelling_signal(int sig) {
    if (Context* ctx = g_context.load()) ctx->cancel();
    // Resetting to the default after the first delivery means a second identical signal ends the
    // process instead of cancelling again.
    std::signal(sig, SIG_DFL);
}

} // namespace

CancelOnSignals::CancelOnSignals(Context* ctx) {
    g_context.store(ctx);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : kCancelling)
        std::signal(sig, on_cancelling_signal);
}

CancelOnSignals::~CancelOnSignals() {
    for (int sig : kCancelling)
        std::signal(sig, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    g_context.store(nullptr);
}

} // namespace quon
