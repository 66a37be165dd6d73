/*
 * Builds `campaigns summary` by pointing NewCmdFetch at "/api/v1/campaigns/summary". No campaign
 * id is involved.
 */
#include "cmd/campaigns/summary.hpp"

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdSummary(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(f, "summary", "Aggregate counts across all campaigns",
                                     fmt::format("{}/summary", kCampaignsPath));
}

} // namespace quon::cmd::campaigns
