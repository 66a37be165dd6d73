#pragma once

#include <memory>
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

// The templates endpoint; one template is IdPath(kTemplatesPath, ID).
inline constexpr std::string_view kTemplatesPath = "/api/v1/email-templates";

} // namespace quon::cmd::email::templates
