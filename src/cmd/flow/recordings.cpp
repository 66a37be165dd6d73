#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdRecordings(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "recordings <flow_id>", "Call recordings for a flow",
                       cli::ArgRule::exact(1), [](const cli::Args& args) {
                           return "/api/v1/ai-call-flows/" + PathEscape(args[0]) + "/recordings";
                       });
}

std::unique_ptr<cli::Command> NewCmdRunRecordings(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "run-recordings <run_id>", "Call recordings for a single flow run",
                       cli::ArgRule::exact(1), [](const cli::Args& args) {
                           return "/api/v1/ai-call-flows/runs/" + PathEscape(args[0]) +
                                  "/recordings";
                       });
}

} // namespace quon::cmd::flow
