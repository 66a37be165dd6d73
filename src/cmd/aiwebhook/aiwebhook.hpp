#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::aiwebhook {

// The `ai-webhook` group: AI-webhook campaigns, passed through as JSON.
std::unique_ptr<cli::Command> NewCmdAIWebhook(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDuplicate(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdContacts(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f);

// The campaigns endpoint; one campaign is IdPath(kCampaignsPath, ID[, SUFFIX]).
inline constexpr std::string_view kCampaignsPath = "/api/v1/ai-webhook/campaigns";

// A request body file: its text once it parses as any one JSON value, to be
// sent as written so that every number reaches the server with its exact
// value. A file that cannot be read fails with the system's text ("open
// PATH: no such file or directory"); one that is not JSON with
// "parse PATH: ...".
Result<std::string> ReadJSONFile(const std::string& path);
// The parsing half of ReadJSONFile, for text already read.
Result<nlohmann::json> ParseJSONBody(std::string_view text, std::string_view path);

} // namespace quon::cmd::aiwebhook
