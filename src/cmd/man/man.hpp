#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/version/version.hpp"

namespace quon::cmd::man {

// The hidden `__man <dir>` command: writes one manual page per documented
// command of the tree it belongs to into `dir`. The build runs it, so the
// pages always match the help of the program they ship with.
std::unique_ptr<cli::Command> NewCmdMan(version::BuildInfo build);

} // namespace quon::cmd::man
