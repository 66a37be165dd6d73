/*
 * Declares the builder of the auth refresh subcommand.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::auth {

std::unique_ptr<cli::Command> NewCmdRefresh(pkg::factory::Factory& f);

} // namespace quon::cmd::auth
