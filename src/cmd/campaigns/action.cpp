#include "cmd/campaigns/action.hpp"

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/action_cmd.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::campaigns {

// Turns one Action into a campaign run-state command by filling the generic NewCmdAction spec. The
// target lambda parses the argument as a positive campaign id and returns the campaign path plus
// the id text used in messages. A failure reads "<verb> campaign: ...". The doubled braces in the
// done format keep a literal {} for the id, so "started" becomes "Campaign #{} started".
std::unique_ptr<cli::Command> NewActionCmd(pkg::factory::Factory& f, const Action& action) {
    namespace cmdutil = pkg::cmdutil;
    auto target = [](std::string_view arg) -> Result<cmdutil::ActionTarget> {
        const auto id = QUON_TRY(cmdutil::ParseID(arg, cmdutil::kPositiveCampaignID));
        return cmdutil::ActionTarget{CampaignPath(id), std::to_string(id)};
    };
    return cmdutil::NewCmdAction(f, {.verb = std::string(action.verb),
                                     .short_desc = std::string(action.short_desc),
                                     .long_desc = std::string(action.long_desc),
                                     .target = target,
                                     .flags = cmdutil::ActionFlags::json_jq_yes,
                                     .yes_help = cmdutil::kSkipPrompt,
                                     .question = std::string(action.prompt),
                                     .confirm = cmdutil::ConfirmOrAbortPrefixed,
                                     .failure = fmt::format("{} campaign", action.verb),
                                     .done = fmt::format("Campaign #{{}} {}", action.done)});
}

} // namespace quon::cmd::campaigns
