#include <ostream>

#include <fmt/format.h>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::email::templates {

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
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(
            io, fmt::format("Delete email template {}?", opts.id), opts.yes)))
        return {};
    QUON_TRY(wrap_error(client->DoJSON(ctx, "DELETE", TemplatePath(opts.id), nullptr, nullptr),
                        "delete"));
    *io.out << pkg::cmdutil::CheckMark(io) << " template " << opts.id << " deleted\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("delete <id>", "Delete an email template (destructive)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    cmd->flags().boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::email::templates
