/*
 * Two fetch commands for call recordings, one taking a flow id and one taking a run id. IdPath
 * places each id as a single path segment.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdRecordings(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "recordings <flow_id>", "Call recordings for a flow",
                                     cli::ArgRule::exact(1), [](const cli::Args& args) {
                                         return pkg::cmdutil::IdPath(kFlowsPath, args[0],
                                                                     "/recordings");
                                     });
}

std::unique_ptr<cli::Command> NewCmdRunRecordings(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "run-recordings <run_id>", "Call recordings for a single flow run",
        cli::ArgRule::exact(1), [](const cli::Args& args) {
            // Run recordings sit below kFlowsPath/runs, so no flow id is needed.
            return pkg::cmdutil::IdPath(fmt::format("{}/runs", kFlowsPath), args[0], "/recordings");
        });
}

} // namespace quon::cmd::flow
