/*
 * Defines `campaigns attempts <id>` as a generic fetch command whose only campaign-specific step
 * turns the one argument into that campaign's attempts-stats path.
 */
#include "cmd/campaigns/attempts.hpp"

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdAttempts(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "attempts <id>", "Per-attempt distribution stats for a campaign", cli::ArgRule::exact(1),
        [](const cli::Args& args) -> Result<std::string> {
            const auto id =
                QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kTerseCampaignID));
            return CampaignPath(id, "/attempts-stats");
        });
}

} // namespace quon::cmd::campaigns
