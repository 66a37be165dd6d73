/*
 * Builds `email templates list` on NewCmdFetch; its path callback reads a limit that LimitFlag
 * writes into.
 */
#include <fmt/format.h>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"

namespace quon::cmd::email::templates {

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    // Shared so that the flag and the callback see the same int.
    auto limit = std::make_shared<int>(50);
    auto cmd = pkg::cmdutil::NewCmdFetch(f, "list", "List email templates", cli::ArgRule::none(),
                                         [limit](const cli::Args&) -> Result<std::string> {
                                             // Non-positive limits fall back to 50, so --limit 0
                                             // requests /api/v1/email-templates?limit=50.
                                             return fmt::format("{}?limit={}", kTemplatesPath,
                                                                *limit > 0 ? *limit : 50);
                                         });
    pkg::cmdutil::LimitFlag(*cmd, limit.get(), "max results");
    return cmd;
}

} // namespace quon::cmd::email::templates
