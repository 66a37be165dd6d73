/*
 * Defines `ai-webhook duplicate <id>`, which POSTs with no body to the campaign's "/duplicate"
 * sub-path. The id comes from the single positional argument, and RunWriteCall sends the request
 * and reports the result.
 */
#include <fmt/format.h>

#include <ostream>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::aiwebhook {

namespace {

struct DuplicateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    bool json = false;
};

// A copy destroys nothing, so there is no question.
Status duplicateRun(const Context& ctx, const DuplicateOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // Unlike delete and trigger, no question or yes field is set, so nothing asks for
    // confirmation.
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.method = "POST",
         .path = pkg::cmdutil::IdPath(kCampaignsPath, opts.id, "/duplicate"),
         .failure = "duplicate",
         .json = opts.json,
         .done = fmt::format("campaign {} duplicated", opts.id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDuplicate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("duplicate <id>", "Duplicate an AI-webhook campaign");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DuplicateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    // RawJSONFlag binds opts->json, which is passed to RunWriteCall as its json field.
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // Filled at run time from the argument; exact(1) guarantees that args[0] exists.
        opts->id = args[0];
        return duplicateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::aiwebhook
