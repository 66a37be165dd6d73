/*
 * Declares the builder for the `calls logs` subcommand.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdLogs(pkg::factory::Factory& f);

} // namespace quon::cmd::calls
