/*
 * Builds the `campaigns queue` group command, whose only child is the clear stub from clear.cpp.
 * The group sets no run of its own, and it passes the same factory to its child.
 */
#include "cmd/campaigns/queue/queue.hpp"

namespace quon::cmd::campaigns::queue {

std::unique_ptr<cli::Command> NewCmdQueue(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("queue <command>",
                                              "Inspect or manage a campaign's dispatch queue");
    cmd->long_desc = "Operate on a campaign's pending-task queue. Today only the\n"
                     "\"clear\" subcommand is exposed, and it is a stub — see \"quon campaigns "
                     "queue\nclear --help\" for details.";
    cmd->add(NewCmdClear(f));
    return cmd;
}

} // namespace quon::cmd::campaigns::queue
