/*
 * Defines `stats operators <campaign_id>`, a fetch of per-operator stats. The id is parsed as a
 * number first, so "12" gives "/api/v1/analytics/campaigns/12/operators".
 */
#include <fmt/format.h>

#include "cmd/stats/stats.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::stats {

std::unique_ptr<cli::Command> NewCmdOperators(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "operators <campaign_id>", "Per-operator stats for a campaign", cli::ArgRule::exact(1),
        [](const cli::Args& args) -> Result<std::string> {
            auto id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kTerseCampaignID));
            return fmt::format("/api/v1/analytics/campaigns/{}/operators", id);
        });
}

} // namespace quon::cmd::stats
