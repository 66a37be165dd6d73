/*
 * Builds the `email` command group, attaching the templates subgroup and the one-off send command
 * from one factory.
 */
#include "cmd/email/email.hpp"

#include "cmd/email/templates/templates.hpp"

namespace quon::cmd::email {

std::unique_ptr<cli::Command> NewCmdEmail(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("email <command>", "Email templates and one-off sends");
    cmd->add(templates::NewCmdTemplates(f));
    cmd->add(NewCmdSend(f));
    return cmd;
}

} // namespace quon::cmd::email
