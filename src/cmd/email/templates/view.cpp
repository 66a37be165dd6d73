/*
 * Builds `email templates view <id>` on NewCmdFetch, turning its single argument into the
 * template's path under kTemplatesPath; fetching and output are left to NewCmdFetch.
 */
#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::email::templates {

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "view <id>", "Show one template", cli::ArgRule::exact(1),
                                     [](const cli::Args& args) -> Result<std::string> {
                                         return pkg::cmdutil::IdPath(kTemplatesPath, args[0]);
                                     });
}

} // namespace quon::cmd::email::templates
