/*
 * Runs the root command on the arguments after the program name, with version, commit and date
 * from build macros ("dev" and empty by default), under a cancellable context tied to signals.
 */
#include "base/signals.hpp"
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

int main(int argc, char** argv) {
    using namespace quon;
    auto f = pkg::factory::New();
    f->AppVersion = QUON_BUILD_VERSION;

    Context ctx = Context::background().with_cancel();
    CancelOnSignals signals(&ctx);
    return cmd::root::Run(*f, {QUON_BUILD_VERSION, QUON_BUILD_COMMIT, QUON_BUILD_DATE},
                          cli::Args(argv + 1, argv + argc), ctx);
}
