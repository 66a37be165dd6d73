/*
 * Defines `campaigns resume` as a NewActionCmd set up with its verb, help texts, a confirmation
 * prompt and the word "resumed" for success. The action builder supplies the rest, including the
 * confirmation step.
 */
#include "cmd/campaigns/resume.hpp"
#include "cmd/campaigns/action.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdResume(pkg::factory::Factory& f) {
    return NewActionCmd(
        f,
        {.verb = "resume",
         .short_desc = "Resume a paused campaign",
         .long_desc = "Re-enable dispatch for a campaign that was previously paused.\n"
                      "Idempotent if the campaign is already running. Confirmation is "
                      "required\nunless -y/--yes is passed.",
         .prompt = "About to resume campaign #{}.\nDispatch will restart immediately.\nContinue?",
         .done = "resumed"});
}

} // namespace quon::cmd::campaigns
