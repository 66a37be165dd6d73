/*
 * Defines `campaigns dates <id>` through the shared fetch helper. The helper gets the command text
 * and a function that turns the parsed id into the call-dates path.
 */
#include "cmd/campaigns/dates.hpp"

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdDates(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "dates <id>", "Dates when a campaign placed calls", cli::ArgRule::exact(1),
        [](const cli::Args& args) -> Result<std::string> {
            const auto id =
                QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kTerseCampaignID));
            return CampaignPath(id, "/call-dates");
        });
}

} // namespace quon::cmd::campaigns
