#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/iostreams/iostreams.hpp"

// The lifecycle commands of a resource (campaigns start, pause, resume and
// stop; flow publish, archive, start and pause): one POST without a body to
// the resource's path followed by the verb, after a question where the
// action asks, then the answer as JSON or one line after the check mark.
namespace quon::pkg::cmdutil {

// Where an action goes: the resource's path (the verb is added to it) and
// the id as the question and the report show it.
struct ActionTarget {
    std::string path;
    std::string shown;
};

// The output flags of an action, in the order its group declares them.
enum class ActionFlags {
    json_jq_yes,  // --json/-J, --jq, then --yes/-y
    yes_raw_json, // --yes/-y, then the write commands' own --json
};

// How an action asks: ConfirmOrAbort, or one of its variants (confirm.hpp).
using Confirmer = Result<bool> (*)(const iostreams::IOStreams& io, std::string_view question,
                                   bool yes);

struct Action {
    std::string verb; // the command's name and the last segment of its path
    std::string short_desc;
    std::string long_desc;
    // The typed id checked and made into the target; a refusal comes
    // before the configuration is read.
    std::function<Result<ActionTarget>(std::string_view arg)> target;
    ActionFlags flags = ActionFlags::json_jq_yes;
    std::string_view yes_help;
    // The question with {} for the shown id; empty for an action that never
    // asks, which then has no --yes either.
    std::string question;
    Confirmer confirm = ConfirmOrAbort;
    std::string failure; // the context of a failed request: "pause campaign"
    std::string done;    // the report with {} for the shown id: "Campaign #{} paused"
};

std::unique_ptr<cli::Command> NewCmdAction(factory::Factory& f, Action action);

} // namespace quon::pkg::cmdutil
