#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/version/version.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::root {

// The `quon` command with its global flags, pre-run hook and every group.
std::unique_ptr<cli::Command> NewCmdRoot(pkg::factory::Factory& f, const version::BuildInfo& build);

} // namespace quon::cmd::root
