#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"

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

struct ActionOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    Verb verb;
    std::string id;
    bool yes = false;
    bool json = false;
};

Status actionRun(const Context& ctx, const ActionOptions& opts) {
    auto& io = *opts.io;
    const auto& v = opts.verb;
    auto client = QUON_TRY(opts.client());
    if (!v.prompt.empty()) {
        const auto question = fmt::format(fmt::runtime(v.prompt), opts.id);
        if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(io, question, opts.yes))) return {};
    }
    const auto path = fmt::format("/api/v1/ai-call-flows/{}/{}", PathEscape(opts.id), v.verb);
    auto answer = QUON_TRY(wrap_error(
        Call<std::map<std::string, nlohmann::json>>(ctx, *client, "POST", path), v.verb));
    if (opts.json) return PrintJSON(*io.out, answer);
    *io.out << CheckMark(io) << " flow " << Safe(opts.id) << ' ' << v.done << '\n';
    return {};
}

std::unique_ptr<cli::Command> action(pkg::factory::Factory& f, const Verb& verb) {
    auto cmd = std::make_unique<cli::Command>(fmt::format("{} <id>", verb.verb),
                                              std::string(verb.short_desc));
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ActionOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    opts->verb = verb;
    if (!verb.prompt.empty())
        cmd->flags().boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    cmd->flags().boolean("json", 0, false, "emit raw JSON response", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return actionRun(ctx, *opts);
    };
    return cmd;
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
