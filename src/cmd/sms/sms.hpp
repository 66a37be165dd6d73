#pragma once

#include <memory>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::sms {

// The `sms` group: SMS history, click postbacks and one-off sends.
std::unique_ptr<cli::Command> NewCmdSMS(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdCampaign(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdClicks(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCall(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSend(pkg::factory::Factory& f);

// "/api/v1/campaigns/ID/KIND" (the SMS history or the clicks of a campaign)
// for an id that is a positive base-10 integer; otherwise "campaign id must
// be positive integer".
Result<std::string> CampaignHistoryPath(std::string_view id, std::string_view kind);

} // namespace quon::cmd::sms
