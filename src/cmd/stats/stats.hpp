/*
 * Declares the constructor of the `stats` group and of each subcommand it attaches; every
 * constructor takes the shared Factory and returns a command that the caller owns through a
 * unique_ptr.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::stats {

// The `stats` group: read-only analytics.
std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdDashboard(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSystem(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCampaign(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdOperators(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDids(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory& f);

} // namespace quon::cmd::stats
