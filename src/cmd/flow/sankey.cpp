/*
 * One fetch command that reads the sankey resource below a flow id, with NewCmdFetch doing the
 * request and the output.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdSankey(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "sankey <flow_id>", "Sankey-diagram data (node-to-node path flows)",
        cli::ArgRule::exact(1),
        [](const cli::Args& args) { return pkg::cmdutil::IdPath(kFlowsPath, args[0], "/sankey"); });
}

} // namespace quon::cmd::flow
