/*
 * Defines `campaigns stop` as a NewActionCmd with its verb, help texts, a confirmation prompt and
 * the word "stopped". Its short description and prompt mark it as destructive, since its help says
 * stopping clears the queue.
 */
#include "cmd/campaigns/stop.hpp"
#include "cmd/campaigns/action.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdStop(pkg::factory::Factory& f) {
    return NewActionCmd(
        f, {.verb = "stop",
            .short_desc = "Stop a campaign (destructive)",
            .long_desc = "Halt dispatch and mark the campaign stopped. Unlike pause, this\n"
                         "clears the dispatch queue — pending tasks will not auto-retry. "
                         "Confirmation\nis required unless -y/--yes is passed.",
            .prompt = "About to stop campaign #{}.\nThis halts dispatch and clears the queue.\n"
                      "Continue?",
            .done = "stopped"});
}

} // namespace quon::cmd::campaigns
