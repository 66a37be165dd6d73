/*
 * Declares one constructor per subcommand of the contacts group. Each takes the shared factory and
 * returns a newly built command. The group builder includes these declarations to reach
 * constructors defined in separate source files.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

// The commands of the contacts group, one source file each.
namespace quon::cmd::contacts {

std::unique_ptr<cli::Command> NewCmdDatabases(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDatabase(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSearch(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdImport(pkg::factory::Factory& f);

} // namespace quon::cmd::contacts
