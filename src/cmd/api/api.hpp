/*
 * Declares the factory that builds the `quon api` command from the shared factory.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::api {

std::unique_ptr<cli::Command> NewCmdAPI(pkg::factory::Factory& f);

} // namespace quon::cmd::api
