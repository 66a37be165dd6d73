#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/version/version.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::root {

// The `quon` command with its global flags, pre-run hook and every group.
std::unique_ptr<cli::Command> NewCmdRoot(pkg::factory::Factory& f, const version::BuildInfo& build);

} // namespace quon::cmd::root

namespace quon::cmd::root {

// Runs one command line under `ctx` and reports a failure the way the
// process does: one "error: " line on standard error (the prefix red when
// colour is on). Returns the exit status: 0, the error's own code, or 1.
int Run(pkg::factory::Factory& f, const version::BuildInfo& build, const cli::Args& args,
        const Context& ctx);

} // namespace quon::cmd::root
