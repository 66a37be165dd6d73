/*
 * Builds the `campaigns queue clear` command, which takes exactly one campaign id but has no
 * backend call to make. Each run writes an error and the pause workaround to the error stream,
 * then returns a failure status.
 */
#include <ostream>

#include "cmd/campaigns/queue/queue.hpp"

namespace quon::cmd::campaigns::queue {

std::unique_ptr<cli::Command> NewCmdClear(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "clear <id>", "Clear a campaign's pending dispatch queue (NOT YET IMPLEMENTED)");
    cmd->long_desc = "Discard all pending tasks for the given campaign without\n"
                     "stopping the campaign itself.\n"
                     "\n"
                     "NOT YET IMPLEMENTED on the backend. Today this command always exits 1\n"
                     "with a clear error pointing you at \"quon campaigns pause <id>\" as the\n"
                     "workaround.";
    cmd->args = cli::ArgRule::exact(1);
    auto* io = f.IOStreams;
    // Only the IOStreams pointer is captured, so the factory's streams must still be alive
    // whenever the command runs.
    cmd->run = [io](const Context&, cli::Command&, const cli::Args&) -> Status {
        *io->err_out << "Error: queue-clear is not yet implemented in the backend.\n"
                        "Workaround: pause the campaign with `quon campaigns pause <id>` to stop "
                        "new dispatch.\n";
        // The hint is already on the error stream, so the user sees both the explanation and the
        // failed outcome.
        return fail("queue-clear not implemented");
    };
    return cmd;
}

} // namespace quon::cmd::campaigns::queue
