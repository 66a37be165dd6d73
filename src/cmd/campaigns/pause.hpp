/*
 * Declares the factory for the `campaigns pause` command defined in pause.cpp.
 */
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdPause(pkg::factory::Factory& f);

} // namespace quon::cmd::campaigns
