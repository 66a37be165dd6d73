#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::calls {

// The `calls` group: call records, recordings, transcripts, aggregates and
// the outbound trigger.
std::unique_ptr<cli::Command> NewCmdCalls(pkg::factory::Factory& f);

} // namespace quon::cmd::calls
