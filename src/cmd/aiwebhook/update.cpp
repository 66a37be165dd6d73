/*
 * Defines `ai-webhook update <id>`, which reads a JSON body file and PUTs its text unchanged to
 * one campaign's path. The factory binds --from and the JSON flag into a shared UpdateOptions, and
 * the run lambda adds the id from the argument. updateRun checks the path, validates the file,
 * makes a client, and leaves sending and reporting to RunWriteCall.
 */
#include <fmt/format.h>

#include <ostream>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::aiwebhook {

namespace {

struct UpdateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    std::string from;
    bool json = false;
};

// The file's value is the whole body: only what it holds changes.
Status updateRun(const Context& ctx, const UpdateOptions& opts) {
    auto& io = *opts.io;
    // An empty path fails before any file is read or any client is made.
    if (opts.from.empty()) return fail("--from FILE is required");
    // The file is validated as JSON, and then its original text is sent, so numbers keep their
    // exact written form.
    auto body = QUON_TRY(ReadJSONFile(opts.from));
    auto client = QUON_TRY(opts.client());
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.method = "PUT",
         .path = pkg::cmdutil::IdPath(kCampaignsPath, opts.id),
         .text = &body,
         .failure = "update",
         .json = opts.json,
         .done = fmt::format("ai-webhook campaign {} updated", opts.id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "update <id>", "Update an AI-webhook campaign from a JSON body file (PATCH-style)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<UpdateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    cmd->flags()
        .string("from", 0, "", "JSON body file with patch fields (required)", &opts->from)
        .mark_required();
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // Set on each run from the single argument, which exact(1) guarantees.
        opts->id = args[0];
        return updateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::aiwebhook
