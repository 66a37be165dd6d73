/*
 * Builds the `contacts` group command. It sets usage text but no run action of its own, and
 * attaches ten subcommands built from the same factory reference. Each child is handed over as a
 * unique_ptr, so the group owns it once added.
 */
#include "cmd/contacts/contacts.hpp"

#include "cmd/contacts/commands.hpp"

namespace quon::cmd::contacts {

std::unique_ptr<cli::Command> NewCmdContacts(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("contacts <command>",
                                              "Inspect contact databases and individual contacts");
    cmd->long_desc = "Browse the call-center contact databases your account can see, list\n"
                     "contacts inside a database, fetch a single contact by id, search by phone\n"
                     "or name, and export a database as CSV. All read-only.";
    cmd->add(NewCmdDatabases(f));
    cmd->add(NewCmdDatabase(f));
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdExport(f));
    cmd->add(NewCmdSearch(f));
    cmd->add(NewCmdCreate(f));
    cmd->add(NewCmdUpdate(f));
    cmd->add(NewCmdDelete(f));
    cmd->add(NewCmdImport(f));
    return cmd;
}

} // namespace quon::cmd::contacts
