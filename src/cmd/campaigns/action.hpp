#pragma once

#include <memory>
#include <string_view>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns {

// What sets one run-state action (start, pause, resume, stop) apart: a POST
// to /api/v1/campaigns/<id>/<verb> without a body.
struct Action {
    std::string_view verb; // path segment, and "<verb> campaign: ..." on failure
    std::string_view short_desc;
    std::string_view long_desc;
    // The confirmation prompt with {} for the id; empty for an action that
    // never asks (and then has no --yes).
    std::string_view prompt;
    std::string_view done; // "started" in "✓ Campaign #7 started"
};

std::unique_ptr<cli::Command> NewActionCmd(pkg::factory::Factory& f, const Action& action);

} // namespace quon::cmd::campaigns
