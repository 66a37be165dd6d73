#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns::queue {

// `campaigns queue`: the dispatch queue of a campaign.
std::unique_ptr<cli::Command> NewCmdQueue(pkg::factory::Factory& f);
// `campaigns queue clear`: not offered by the backend yet; always fails.
std::unique_ptr<cli::Command> NewCmdClear(pkg::factory::Factory& f);

} // namespace quon::cmd::campaigns::queue
