/*
 * Defines `ai-webhook trigger <id>`, which POSTs a one-field JSON body naming a phone to the
 * campaign's "/trigger" sub-path. Because this places a call, RunWriteCall first asks a question
 * that names both the id and the phone, and --yes is passed along as the answer. The options are
 * shared between the flags and the run lambda, which fills in the id.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::aiwebhook {

namespace {

struct TriggerOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    std::string phone;
    bool yes = false;
    bool json = false;
};

Status triggerRun(const Context& ctx, const TriggerOptions& opts) {
    auto& io = *opts.io;
    // An empty phone fails before a client is made or any question is asked.
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());
    // Built as a JSON value, so the phone text is escaped by the library rather than spliced into
    // a string.
    const nlohmann::json body = {{"phone", opts.phone}};
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.question = fmt::format("Trigger ai-webhook campaign {} for {}? This places a real call.",
                                 opts.id, opts.phone),
         .yes = opts.yes,
         .method = "POST",
         .path = pkg::cmdutil::IdPath(kCampaignsPath, opts.id, "/trigger"),
         .body = &body,
         .failure = "trigger",
         .json = opts.json,
         .done = "ai-webhook trigger queued"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "trigger <id>", "Trigger an AI-webhook campaign for a single phone (places a real call)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TriggerOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "destination phone, E.164 (required)", &opts->phone).mark_required();
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // exact(1) ensures args[0] exists when the id is stored here.
        opts->id = args[0];
        return triggerRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::aiwebhook
