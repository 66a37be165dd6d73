/*
 * Defines `sms campaign <id>`: a fetch of the campaign's SMS history at the path
 * CampaignHistoryPath builds with kind "sms".
 */
#include "cmd/sms/sms.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::sms {

std::unique_ptr<cli::Command> NewCmdCampaign(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "campaign <id>", "SMS history for a campaign", cli::ArgRule::exact(1),
        [](const cli::Args& args) { return CampaignHistoryPath(args[0], "sms"); });
}

} // namespace quon::cmd::sms
