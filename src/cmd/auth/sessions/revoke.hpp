/*
 * Declares the builder of the sessions revoke subcommand, which takes one id.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::auth::sessions {

std::unique_ptr<cli::Command> NewCmdRevoke(pkg::factory::Factory& f);

} // namespace quon::cmd::auth::sessions
