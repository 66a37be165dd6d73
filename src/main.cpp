#include <csignal>

#include "cmd/root/root.hpp"
#include "pkg/factory/factory.hpp"

#ifndef QUON_BUILD_VERSION
#define QUON_BUILD_VERSION "dev"
#endif
#ifndef QUON_BUILD_COMMIT
#define QUON_BUILD_COMMIT ""
#endif
#ifndef QUON_BUILD_DATE
#define QUON_BUILD_DATE ""
#endif

namespace {

quon::Context* g_command_context = nullptr;

// The first SIGINT/SIGTERM cancels the running command, which then ends with
// a cancellation error; a second one ends the process the default way.
extern "C" void on_signal(int sig) {
    if (g_command_context != nullptr) g_command_context->cancel();
    std::signal(sig, SIG_DFL);
}

} // namespace

int main(int argc, char** argv) {
    using namespace quon;
    auto f = pkg::factory::New();
    f->AppVersion = QUON_BUILD_VERSION;

    Context ctx = Context::background().with_cancel();
    g_command_context = &ctx;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    int status = cmd::root::Run(*f, {QUON_BUILD_VERSION, QUON_BUILD_COMMIT, QUON_BUILD_DATE},
                                cli::Args(argv + 1, argv + argc), ctx);

    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_command_context = nullptr;
    return status;
}
