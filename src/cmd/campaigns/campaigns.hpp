#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns {

// The `campaigns` group: listing, detail, create and update, lifecycle
// actions and per-campaign reports.
std::unique_ptr<cli::Command> NewCmdCampaigns(pkg::factory::Factory& f);

} // namespace quon::cmd::campaigns
