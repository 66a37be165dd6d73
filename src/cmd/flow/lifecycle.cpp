#include "cmd/flow/commands.hpp"
#include "pkg/cmdutil/action_cmd.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

namespace {

// One lifecycle change: a POST to /api/v1/ai-call-flows/<id>/<verb>.
struct Verb {
    std::string_view verb;
    std::string_view short_desc;
    // The question with {} for the id; empty for a verb that never asks
    // (and then has no --yes).
    std::string_view prompt;
    std::string_view done; // "published" in "✓ flow X published"
};

std::unique_ptr<cli::Command> action(pkg::factory::Factory& f, const Verb& verb) {
    namespace cmdutil = pkg::cmdutil;
    // Flow ids are opaque texts: shown as typed, sent as one path segment.
    auto target = [](std::string_view arg) -> Result<cmdutil::ActionTarget> {
        return cmdutil::ActionTarget{cmdutil::IdPath("/api/v1/ai-call-flows", arg),
                                     std::string(arg)};
    };
    return cmdutil::NewCmdAction(f, {.verb = std::string(verb.verb),
                                     .short_desc = std::string(verb.short_desc),
                                     .target = target,
                                     .flags = cmdutil::ActionFlags::yes_raw_json,
                                     .yes_help = cmdutil::kSkipConfirmation,
                                     .question = std::string(verb.prompt),
                                     .failure = std::string(verb.verb),
                                     .done = fmt::format("flow {{}} {}", verb.done)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdPublish(pkg::factory::Factory& f) {
    return action(f, {"publish", "Publish a flow", "Publish flow {}?", "published"});
}

std::unique_ptr<cli::Command> NewCmdArchive(pkg::factory::Factory& f) {
    return action(f, {"archive", "Archive a flow (destructive)",
                      "Archive flow {}? This makes it unavailable.", "archived"});
}

std::unique_ptr<cli::Command> NewCmdStart(pkg::factory::Factory& f) {
    return action(f, {"start", "Start a flow", "Start flow {}?", "started"});
}

std::unique_ptr<cli::Command> NewCmdPause(pkg::factory::Factory& f) {
    return action(f, {"pause", "Pause a running flow", "", "paused"});
}

} // namespace quon::cmd::flow
