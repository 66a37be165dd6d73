#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdSankey(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "sankey <flow_id>", "Sankey-diagram data (node-to-node path flows)",
                       cli::ArgRule::exact(1), [](const cli::Args& args) {
                           return "/api/v1/ai-call-flows/" + PathEscape(args[0]) + "/sankey";
                       });
}

} // namespace quon::cmd::flow
