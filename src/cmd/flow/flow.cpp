/*
 * Builds the `flow` parent command and attaches its read-only subcommands and its mutating ones.
 * Every subcommand is built from the same factory f.
 */
#include "cmd/flow/flow.hpp"

#include "cmd/flow/commands.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdFlow(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("flow <command>",
                                              "Inspect, manage, and trigger AI call flows");
    cmd->long_desc = "Browse and manage AI call flows. Read-only commands cover lists,\n"
                     "runs, analytics, recordings, deliveries, Sankey path data, versions,\n"
                     "segments, and a cross-flow ai-calls view. Mutating commands publish /\n"
                     "archive / start / pause flow lifecycle, and trigger fires a one-off run.";
    // Subcommands are added in the order the long help names their topics: lists and runs come
    // first, and lifecycle changes come last.
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdRuns(f));
    cmd->add(NewCmdRun(f));
    cmd->add(NewCmdAnalytics(f));
    cmd->add(NewCmdRecordings(f));
    cmd->add(NewCmdRunRecordings(f));
    cmd->add(NewCmdDeliveries(f));
    cmd->add(NewCmdRunDeliveries(f));
    cmd->add(NewCmdSankey(f));
    cmd->add(NewCmdVersions(f));
    cmd->add(NewCmdSegments(f));
    cmd->add(NewCmdAICalls(f));
    cmd->add(NewCmdTrigger(f));
    cmd->add(NewCmdPublish(f));
    cmd->add(NewCmdArchive(f));
    cmd->add(NewCmdStart(f));
    cmd->add(NewCmdPause(f));
    return cmd;
}

} // namespace quon::cmd::flow
