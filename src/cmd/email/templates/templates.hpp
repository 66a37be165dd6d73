#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::email::templates {

// The `email templates` group and its commands, one source file each.
std::unique_ptr<cli::Command> NewCmdTemplates(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f);

// "/api/v1/email-templates/ID", the id escaped as one path segment.
std::string TemplatePath(std::string_view id);

} // namespace quon::cmd::email::templates
