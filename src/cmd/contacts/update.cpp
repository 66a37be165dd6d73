/*
 * Implements `contacts update <id>`: validates the id, builds a change body from --phone, --name
 * and repeated --field KEY=VAL, and sends it as a single PUT. RunWriteCall handles that PUT, the
 * --json output and the done message.
 */
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/fields.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct UpdateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string contact_id;
    std::string phone;
    std::string name;
    std::vector<std::string> fields;
    bool json = false;
};

Status updateRun(const Context& ctx, const UpdateOptions& opts) {
    // The id is checked first, so a malformed id fails before the body is built or any client is
    // made.
    auto id = QUON_TRY(cmdutil::ParseID(opts.contact_id, cmdutil::kContactID));
    auto body = QUON_TRY(ContactBody(opts.phone, opts.name, opts.fields));
    // With no flag given there is nothing to send, so the PUT is refused rather than sent empty.
    if (body.empty()) return fail("nothing to update; provide --phone, --name, or --field KEY=VAL");

    auto client = QUON_TRY(opts.client());
    // The path and the done message are both formatted from the parsed id, not from the raw
    // argument.
    return cmdutil::RunWriteCall(ctx, *opts.io, *client,
                                 {.method = "PUT",
                                  .path = fmt::format("/api/v1/contacts/{}", id),
                                  .body = &body,
                                  .failure = "update contact",
                                  .json = opts.json,
                                  .done = fmt::format("contact #{} updated", id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("update <id>", "Update a single contact's fields");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<UpdateOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "new phone number", &opts->phone);
    fl.string("name", 0, "", "new name", &opts->name);
    fl.string_array("field", 0, {}, "field to update: --field KEY=VAL", &opts->fields);
    cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->contact_id = args[0];
        return updateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
