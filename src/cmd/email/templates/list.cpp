#include <fmt/format.h>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::email::templates {

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto limit = std::make_shared<int>(50);
    auto cmd = pkg::cmdutil::NewCmdFetch(f, "list", "List email templates", cli::ArgRule::none(),
                                         [limit](const cli::Args&) -> Result<std::string> {
                                             return fmt::format("/api/v1/email-templates?limit={}",
                                                                *limit > 0 ? *limit : 50);
                                         });
    cmd->flags().integer("limit", 0, 50, "max results", limit.get());
    return cmd;
}

} // namespace quon::cmd::email::templates
