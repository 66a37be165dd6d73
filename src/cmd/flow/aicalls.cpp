/*
 * Builds `flow ai-calls` as a plain NewCmdFetch of the fixed path kFlowsPath + "/ai-calls", with
 * no per-flow id.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdAICalls(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "ai-calls", "List AI calls across all flows",
                                     fmt::format("{}/ai-calls", kFlowsPath));
}

} // namespace quon::cmd::flow
