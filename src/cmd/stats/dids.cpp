/*
 * Defines `stats dids`, a fetch of per-DID stats whose path depends on --campaign. Above zero it
 * scopes the fetch to that campaign, so 7 gives "/api/v1/analytics/campaigns/7/dids". Zero or a
 * negative value uses the overall path.
 */
#include <fmt/format.h>

#include "cmd/stats/stats.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::stats {

std::unique_ptr<cli::Command> NewCmdDids(pkg::factory::Factory& f) {
    // Shared between the flag and the path lambda, so the path reads the value parsed for this
    // run.
    auto campaign = std::make_shared<std::int64_t>(0);
    auto cmd = pkg::cmdutil::NewCmdFetch(
        f, "dids", "Per-DID stats (overall, or per --campaign)", cli::ArgRule::none(),
        [campaign](const cli::Args&) -> Result<std::string> {
            if (*campaign > 0) return fmt::format("/api/v1/analytics/campaigns/{}/dids", *campaign);
            return std::string("/api/v1/analytics/dids");
        });
    cmd->flags().integer("campaign", 0, std::int64_t{0}, "scope to one campaign id",
                         campaign.get());
    return cmd;
}

} // namespace quon::cmd::stats
