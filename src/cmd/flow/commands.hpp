/*
 * Declares the factory functions of the flow subcommands. Each takes the shared Factory and hands
 * its caller a freshly built cli::Command to own.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

// The constructors of the flow subcommands, one source file each.
namespace quon::cmd::flow {

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdRuns(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdRun(pkg::factory::Factory& f);
// Defined in analytics.cpp: shows one flow's counters for today or for a --from/--to range.
std::unique_ptr<cli::Command> NewCmdAnalytics(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdRecordings(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdRunRecordings(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDeliveries(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdRunDeliveries(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSankey(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdVersions(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSegments(pkg::factory::Factory& f);
// Defined in aicalls.cpp as a plain fetch that takes no arguments.
std::unique_ptr<cli::Command> NewCmdAICalls(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdPublish(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdArchive(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdStart(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdPause(pkg::factory::Factory& f);

} // namespace quon::cmd::flow
