/*
 * A fetch command for audio segments across all flows. It takes no arguments and sends --limit as
 * a query value.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdSegments(pkg::factory::Factory& f) {
    // Shared with the path lambda, so the value --limit writes is the one read when the path is
    // built.
    auto limit = std::make_shared<int>(50);
    auto cmd = pkg::cmdutil::NewCmdFetch(f, "segments", "List all flow audio segments across flows",
                                         cli::ArgRule::none(), [limit](const cli::Args&) {
                                             return fmt::format("{}/segments?limit={}", kFlowsPath,
                                                                *limit);
                                         });
    pkg::cmdutil::LimitFlag(*cmd, limit.get(), "max results");
    return cmd;
}

} // namespace quon::cmd::flow
