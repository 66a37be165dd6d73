#include <fmt/format.h>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::aiwebhook {

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    // The limit goes out as typed, 0 and negative values included.
    auto limit = std::make_shared<int>(50);
    auto cmd =
        pkg::cmdutil::NewCmdFetch(f, "list", "List AI-webhook campaigns", cli::ArgRule::none(),
                                  [limit](const cli::Args&) -> Result<std::string> {
                                      return fmt::format("{}?limit={}", kCampaignsPath, *limit);
                                  });
    cmd->flags().integer("limit", 0, 50, "max results", limit.get());
    return cmd;
}

} // namespace quon::cmd::aiwebhook
