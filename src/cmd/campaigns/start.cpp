/*
 * Defines `campaigns start` through NewActionCmd with its verb, help texts and the word "started".
 * Unlike pause, resume and stop, it is given an empty prompt.
 */
#include "cmd/campaigns/start.hpp"
#include "cmd/campaigns/action.hpp"

namespace quon::cmd::campaigns {

// Starting is harmless and idempotent, so it never asks.
std::unique_ptr<cli::Command> NewCmdStart(pkg::factory::Factory& f) {
    return NewActionCmd(
        f, {.verb = "start",
            .short_desc = "Start a campaign",
            .long_desc = "Begin dispatch for the given campaign. Equivalent to clicking\n"
                         "\"Start\" in the dashboard. Idempotent — already-running campaigns "
                         "return\nthe current state.",
            .prompt = "",
            .done = "started"});
}

} // namespace quon::cmd::campaigns
