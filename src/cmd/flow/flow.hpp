#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::flow {

// The `flow` group: AI call flows, their versions, runs, lifecycle and reports.
std::unique_ptr<cli::Command> NewCmdFlow(pkg::factory::Factory& f);

} // namespace quon::cmd::flow
