#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::webhook {

// The `webhook` group: transactional campaigns fired by their trigger URL.
std::unique_ptr<cli::Command> NewCmdWebhook(pkg::factory::Factory& f);

} // namespace quon::cmd::webhook
