#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdSegments(pkg::factory::Factory& f) {
    auto limit = std::make_shared<int>(50);
    auto cmd =
        NewCmdFetch(f, "segments", "List all flow audio segments across flows",
                    cli::ArgRule::none(), [limit](const cli::Args&) {
                        return fmt::format("/api/v1/ai-call-flows/segments?limit={}", *limit);
                    });
    cmd->flags().integer("limit", 0, 50, "max results", limit.get());
    return cmd;
}

} // namespace quon::cmd::flow
