/*
 * Two fetch commands that read deliveries: one takes a flow id and reads below the flow's own
 * path, the other takes a run id and reads below the runs path. NewCmdFetch does the request and
 * the output.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdDeliveries(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "deliveries <flow_id>", "Bonus / SMS / email deliveries from a flow",
        cli::ArgRule::exact(1), [](const cli::Args& args) {
            return pkg::cmdutil::IdPath(kFlowsPath, args[0], "/deliveries");
        });
}

std::unique_ptr<cli::Command> NewCmdRunDeliveries(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "run-deliveries <run_id>", "Deliveries from a single flow run", cli::ArgRule::exact(1),
        [](const cli::Args& args) {
            // The run id goes directly below kFlowsPath plus "/runs", with no flow id in the path.
            return pkg::cmdutil::IdPath(fmt::format("{}/runs", kFlowsPath), args[0], "/deliveries");
        });
}

} // namespace quon::cmd::flow
