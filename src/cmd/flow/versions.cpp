#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdVersions(pkg::factory::Factory& f) {
    return NewCmdFetch(f, "versions <flow_id> [version]",
                       "List flow versions, or show one if [version] given",
                       cli::ArgRule::range(1, 2), [](const cli::Args& args) {
                           auto path = "/api/v1/ai-call-flows/" + PathEscape(args[0]) + "/versions";
                           if (args.size() == 2) path += "/" + PathEscape(args[1]);
                           return path;
                       });
}

} // namespace quon::cmd::flow
