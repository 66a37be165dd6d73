/*
 * Defines `ai-webhook delete <id>`, which sends DELETE for one campaign's path after a
 * confirmation question, passing --yes along as the answer. The id is taken from the single
 * positional argument at run time, and RunWriteCall handles the question, the request and the done
 * message.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::aiwebhook {

namespace {

struct DeleteOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    bool yes = false;
};

Status deleteRun(const Context& ctx, const DeleteOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.question = fmt::format("Delete ai-webhook campaign {}?", opts.id),
         .yes = opts.yes,
         .method = "DELETE",
         .path = pkg::cmdutil::IdPath(kCampaignsPath, opts.id),
         .failure = "delete",
         .done = fmt::format("campaign {} deleted", opts.id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("delete <id>",
                                              "Delete an AI-webhook campaign (destructive)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // Arguments exist only at run time, so the id is stored here; ArgRule::exact(1) ensures
        // args[0] is present.
        opts->id = args[0];
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::aiwebhook
