#include "cmd/campaigns/summary.hpp"
#include "cmd/campaigns/shared.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdSummary(pkg::factory::Factory& f) {
    return NewReportCmd(
        f, {.use = "summary",
            .short_desc = "Aggregate counts across all campaigns",
            .id_required = false,
            .path = [](std::int64_t) { return fmt::format("{}/summary", kCampaignsPath); }});
}

} // namespace quon::cmd::campaigns
