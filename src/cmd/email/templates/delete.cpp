/*
 * Implements `email templates delete <id>`: hands a confirmation question and the --yes setting to
 * RunWriteCall, which sends a body-less DELETE to the template's path.
 */
#include <fmt/format.h>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::email::templates {

namespace {

struct DeleteOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    bool yes = false;
};

Status deleteRun(const Context& ctx, const DeleteOptions& opts) {
    auto client = QUON_TRY(opts.client());
    // No .body and no .json are set here, and the command registers no --json flag. The raw id
    // argument is used in the question, the path and the done message.
    return pkg::cmdutil::RunWriteCall(
        ctx, *opts.io, *client,
        {.question = fmt::format("Delete email template {}?", opts.id),
         .yes = opts.yes,
         .method = "DELETE",
         .path = pkg::cmdutil::IdPath(kTemplatesPath, opts.id),
         .failure = "delete",
         .done = fmt::format("template {} deleted", opts.id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("delete <id>", "Delete an email template (destructive)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::email::templates
