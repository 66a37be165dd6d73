#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdAICalls(pkg::factory::Factory& f) {
    return NewCmdFetch(
        f, "ai-calls", "List AI calls across all flows", cli::ArgRule::none(),
        [](const cli::Args&) { return std::string("/api/v1/ai-call-flows/ai-calls"); });
}

} // namespace quon::cmd::flow
