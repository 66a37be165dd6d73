/*
 * Defines `sms clicks <campaign_id>`: a fetch of the campaign's click-postback events at the path
 * CampaignHistoryPath builds with kind "clicks".
 */
#include "cmd/sms/sms.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::sms {

std::unique_ptr<cli::Command> NewCmdClicks(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "clicks <campaign_id>", "SMS click-postback events for a campaign",
        cli::ArgRule::exact(1),
        [](const cli::Args& args) { return CampaignHistoryPath(args[0], "clicks"); });
}

} // namespace quon::cmd::sms
