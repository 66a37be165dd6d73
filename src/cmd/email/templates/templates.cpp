/*
 * Assembles the `email templates` group from its five subcommands, added in the order list, view,
 * create, update, delete.
 */
#include "cmd/email/templates/templates.hpp"

namespace quon::cmd::email::templates {

std::unique_ptr<cli::Command> NewCmdTemplates(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("templates <command>", "Manage email templates");
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdCreate(f));
    cmd->add(NewCmdUpdate(f));
    cmd->add(NewCmdDelete(f));
    return cmd;
}

} // namespace quon::cmd::email::templates
