#include "cmd/campaigns/dates.hpp"
#include "cmd/campaigns/shared.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdDates(pkg::factory::Factory& f) {
    return NewReportCmd(f,
                        {.use = "dates <id>",
                         .short_desc = "Dates when a campaign placed calls",
                         .id_required = true,
                         .path = [](std::int64_t id) { return CampaignPath(id, "/call-dates"); }});
}

} // namespace quon::cmd::campaigns
