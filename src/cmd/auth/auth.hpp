#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::auth {

// The `auth` group: sign-in and the locally stored credentials.
std::unique_ptr<cli::Command> NewCmdAuth(pkg::factory::Factory& f);

} // namespace quon::cmd::auth
