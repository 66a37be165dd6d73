#include <ostream>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct DeleteOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string contact_id;
    bool yes = false;
    bool json = false;
    std::string jq;
};

Status deleteRun(const Context& ctx, const DeleteOptions& opts) {
    auto id = QUON_TRY(pkg::cmdutil::ParseID(opts.contact_id, pkg::cmdutil::kContactID));
    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());

    auto answer =
        QUON_TRY(pkg::cmdutil::Confirm(&io, fmt::format("Delete contact #{}?", id), opts.yes));
    if (answer == pkg::cmdutil::Answer::no) {
        *io.err_out << "Aborted.\n";
        return {};
    }
    nlohmann::json reply;
    QUON_TRY(wrap_error(
        client->DoJSON(ctx, "DELETE", fmt::format("/api/v1/contacts/{}", id), nullptr, &reply),
        "delete"));
    if (opts.json || !opts.jq.empty()) return pkg::cmdutil::MaybeJSON(ctx, io, reply, opts.jq);
    *io.out << io.green("✓") << " contact #" << id << " deleted\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("delete <id>", "Delete a contact");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->factory = &f;
    cmd->flags().boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    pkg::cmdutil::JSONFlag(*cmd, &opts->json);
    pkg::cmdutil::JqFlag(*cmd, &opts->jq);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->contact_id = args[0];
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
