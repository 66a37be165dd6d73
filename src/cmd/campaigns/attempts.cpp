#include "cmd/campaigns/attempts.hpp"
#include "cmd/campaigns/shared.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdAttempts(pkg::factory::Factory& f) {
    return NewReportCmd(
        f, {.use = "attempts <id>",
            .short_desc = "Per-attempt distribution stats for a campaign",
            .id_required = true,
            .path = [](std::int64_t id) { return CampaignPath(id, "/attempts-stats"); }});
}

} // namespace quon::cmd::campaigns
