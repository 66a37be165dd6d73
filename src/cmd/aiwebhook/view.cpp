/*
 * Defines `ai-webhook view <id>` as a fetch command whose path is the campaign's id joined to the
 * campaigns endpoint; exact(1) ensures args[0] exists when the path lambda runs.
 */
#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::aiwebhook {

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "view <id>", "Show one AI-webhook campaign",
                                     cli::ArgRule::exact(1),
                                     [](const cli::Args& args) -> Result<std::string> {
                                         return pkg::cmdutil::IdPath(kCampaignsPath, args[0]);
                                     });
}

} // namespace quon::cmd::aiwebhook
