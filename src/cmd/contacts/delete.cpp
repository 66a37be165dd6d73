/*
 * Implements `contacts delete <id>`. It validates the id, asks for confirmation unless --yes is
 * given, and sends a DELETE with no body. It then prints either the server's reply through the
 * shared JSON/jq output or a check-mark line on stdout.
 */
#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct DeleteOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string contact_id;
    bool yes = false;
    cmdutil::Output output;
};

Status deleteRun(const Context& ctx, const DeleteOptions& opts) {
    // A malformed id fails before any client is built or question asked.
    auto id = QUON_TRY(cmdutil::ParseID(opts.contact_id, cmdutil::kContactID));
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // The client is built before the prompt, so client errors appear before the question. A
    // declined confirmation returns success without sending anything.
    if (!QUON_TRY(cmdutil::ConfirmOrAbort(io, fmt::format("Delete contact #{}?", id), opts.yes)))
        return {};
    // wrap_error labels any call failure with "delete".
    auto reply = QUON_TRY(wrap_error(
        cmdutil::CallForObject(ctx, *client, "DELETE", fmt::format("/api/v1/contacts/{}", id),
                               static_cast<const nlohmann::json*>(nullptr)),
        "delete"));
    // With JSON output selected, the server's reply is printed through MaybeJSON with the --jq
    // expression, instead of the check-mark line.
    if (opts.output.JSON()) return cmdutil::MaybeJSON(ctx, io, reply, opts.output.jq);
    *io.out << cmdutil::CheckMark(io) << " contact #" << id << " deleted\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("delete <id>", "Delete a contact");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::YesFlag(*cmd, &opts->yes);
    cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->contact_id = args[0];
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
