/*
 * One fetch command for a flow's versions. With one argument it lists them; with a second argument
 * it reads one version.
 */
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdVersions(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "versions <flow_id> [version]", "List flow versions, or show one if [version] given",
        cli::ArgRule::range(1, 2), [](const cli::Args& args) {
            auto path = pkg::cmdutil::IdPath(kFlowsPath, args[0], "/versions");
            // With arguments "f1" and "3", the version becomes its own segment below f1/versions.
            return args.size() == 2 ? pkg::cmdutil::IdPath(path, args[1]) : path;
        });
}

} // namespace quon::cmd::flow
