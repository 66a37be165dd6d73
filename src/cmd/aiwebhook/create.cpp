/*
 * Defines `ai-webhook create`, which reads a JSON body file and POSTs its text unchanged to the
 * campaigns endpoint. The factory binds the flags into a shared CreateOptions, and the run lambda
 * passes those options to createRun. createRun checks the path, reads and validates the file,
 * makes a client, and leaves sending and reporting to RunWriteCall.
 */
#include <fmt/format.h>

#include <ostream>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"

namespace quon::cmd::aiwebhook {

namespace {

// Shared by the flag bindings and the run lambda, so the values parsed from the flags are in place
// when run is called.
struct CreateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string from;
    bool json = false;
};

Status createRun(const Context& ctx, const CreateOptions& opts) {
    auto& io = *opts.io;
    // An empty path is rejected before any file is opened or any client is made.
    if (opts.from.empty())
        return fail("--from FILE is required (the JSON body for the new campaign)");
    // The file is read and validated before the client is made, so a missing or malformed file
    // fails first.
    auto body = QUON_TRY(ReadJSONFile(opts.from));
    auto client = QUON_TRY(opts.client());
    return pkg::cmdutil::RunWriteCall(ctx, io, *client,
                                      {.method = "POST",
                                       .path = std::string(kCampaignsPath),
                                       .text = &body,
                                       .failure = "create",
                                       .json = opts.json,
                                       .done = "ai-webhook campaign created"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "create", "Create an AI-webhook campaign from a JSON body file");
    cmd->args = cli::ArgRule::none();
    // Held by shared_ptr because the run lambda captures a copy and must keep the options alive
    // for as long as the command exists.
    auto opts = std::make_shared<CreateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    cmd->flags()
        .string("from", 0, "", "JSON body file for the new campaign (required)", &opts->from)
        .mark_required();
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return createRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::aiwebhook
