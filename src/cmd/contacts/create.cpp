#include <ostream>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct CreateOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string database_id;
    std::string phone;
    std::string name;
    std::vector<std::string> fields;
    bool json = false;
};

Status createRun(const Context& ctx, const CreateOptions& opts) {
    auto db = QUON_TRY(pkg::cmdutil::ParseID(opts.database_id, pkg::cmdutil::kDatabaseID));
    if (opts.phone.empty()) return fail("--phone is required");
    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());

    nlohmann::json body = {{"phone", opts.phone}};
    if (!opts.name.empty()) body["name"] = opts.name;
    QUON_TRY(AddFields(body, opts.fields));
    nlohmann::json answer;
    QUON_TRY(wrap_error(client->DoJSON(ctx, "POST",
                                       fmt::format("/api/v1/databases/{}/contacts/single", db),
                                       &body, &answer),
                        "create contact"));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << io.green("✓") << " contact created\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("create <db_id>",
                                              "Create one contact in a contact database");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<CreateOptions>();
    opts->factory = &f;
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "phone number, E.164 (required)", &opts->phone).mark_required();
    fl.string("name", 0, "", "contact name", &opts->name);
    fl.string_array("field", 0, {}, "extra fields: --field KEY=VAL", &opts->fields);
    fl.boolean("json", 0, false, "emit raw JSON response", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->database_id = args[0];
        return createRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
