/*
 * Defines `contacts create <db_id>`, which posts one new contact to a database. The constructor
 * binds flags into a shared CreateOptions. The run lambda fills in the positional id and calls
 * createRun. createRun validates the input, builds the body and hands the request to the shared
 * write-call helper, which prints either the reply or a done message.
 */
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/fields.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct CreateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    std::string phone;
    std::string name;
    std::vector<std::string> fields;
    bool json = false;
};

Status createRun(const Context& ctx, const CreateOptions& opts) {
    // The id is parsed before the phone check and before a client is made, so a malformed id fails
    // without building a client.
    auto db = QUON_TRY(cmdutil::ParseID(opts.database_id, cmdutil::kDatabaseID));
    // Rejects an empty phone even when the flag itself was given, for example `--phone ""`.
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());
    // Combines phone, name and the KEY=VAL --field entries into the request body; an error here
    // stops the command before any request is sent.
    auto body = QUON_TRY(ContactBody(opts.phone, opts.name, opts.fields));
    // The body is passed by address; it is a local here, so it lives through the call.
    return cmdutil::RunWriteCall(ctx, *opts.io, *client,
                                 {.method = "POST",
                                  .path = fmt::format("/api/v1/databases/{}/contacts/single", db),
                                  .body = &body,
                                  .failure = "create contact",
                                  .json = opts.json,
                                  .done = "contact created"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("create <db_id>",
                                              "Create one contact in a contact database");
    cmd->args = cli::ArgRule::exact(1);
    // Shared, so that the run lambda's copy keeps the options alive for as long as the command
    // exists, since the flag bindings point into it.
    auto opts = std::make_shared<CreateOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "phone number, E.164 (required)", &opts->phone).mark_required();
    fl.string("name", 0, "", "contact name", &opts->name);
    fl.string_array("field", 0, {}, "extra fields: --field KEY=VAL", &opts->fields);
    cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // Positional arguments exist only at run time, so the id is copied in here rather than
        // bound like a flag.
        opts->database_id = args[0];
        return createRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
