/*
 * Defines the `campaigns pause` command by handing NewActionCmd its verb, help texts, a
 * confirmation prompt and the word "paused" for success. Everything beyond these texts is supplied
 * by the shared action builder.
 */
#include "cmd/campaigns/pause.hpp"
#include "cmd/campaigns/action.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdPause(pkg::factory::Factory& f) {
    // The prompt is not empty, unlike the one for start, so pausing asks before it acts unless the
    // prompt is skipped.
    return NewActionCmd(
        f, {.verb = "pause",
            .short_desc = "Pause a running campaign",
            .long_desc = "Pause dispatch for the given campaign. In-flight calls are\n"
                         "allowed to complete; no new calls are queued until you resume.\n"
                         "Confirmation is required unless -y/--yes is passed or stdin is non-TTY\n"
                         "in non-interactive mode (use -y for scripts).",
            .prompt = "About to pause campaign #{}.\n"
                      "In-flight calls will be allowed to complete; no new calls queued.\n"
                      "Continue?",
            .done = "paused"});
}

} // namespace quon::cmd::campaigns
