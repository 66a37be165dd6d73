#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::contacts {

// The `contacts` group: contact databases, single contacts, import, export.
std::unique_ptr<cli::Command> NewCmdContacts(pkg::factory::Factory& f);

} // namespace quon::cmd::contacts
