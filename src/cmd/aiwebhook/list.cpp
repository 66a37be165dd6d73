/*
 * Defines `ai-webhook list` as a fetch command whose path is built at run time from a limit flag
 * that defaults to 50.
 */
#include <fmt/format.h>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"

namespace quon::cmd::aiwebhook {

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    // The limit goes out as typed, 0 and negative values included.
    auto limit = std::make_shared<int>(50);
    auto cmd =
        pkg::cmdutil::NewCmdFetch(f, "list", "List AI-webhook campaigns", cli::ArgRule::none(),
                                  [limit](const cli::Args&) -> Result<std::string> {
                                      // With the default value, this yields
                                      // "/api/v1/ai-webhook/campaigns?limit=50".
                                      return fmt::format("{}?limit={}", kCampaignsPath, *limit);
                                  });
    pkg::cmdutil::LimitFlag(*cmd, limit.get(), "max results");
    return cmd;
}

} // namespace quon::cmd::aiwebhook
