#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::email {

// The `email` group: templates and one-off sends.
std::unique_ptr<cli::Command> NewCmdEmail(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdSend(pkg::factory::Factory& f);

} // namespace quon::cmd::email
