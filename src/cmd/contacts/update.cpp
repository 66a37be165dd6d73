#include <ostream>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct UpdateOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string contact_id;
    std::string phone;
    std::string name;
    std::vector<std::string> fields;
    bool json = false;
};

Status updateRun(const Context& ctx, const UpdateOptions& opts) {
    auto id = QUON_TRY(pkg::cmdutil::ParseID(opts.contact_id, pkg::cmdutil::kContactID));
    nlohmann::json body = nlohmann::json::object();
    if (!opts.phone.empty()) body["phone"] = opts.phone;
    if (!opts.name.empty()) body["name"] = opts.name;
    QUON_TRY(AddFields(body, opts.fields));
    if (body.empty()) return fail("nothing to update; provide --phone, --name, or --field KEY=VAL");

    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());
    nlohmann::json answer;
    QUON_TRY(wrap_error(
        client->DoJSON(ctx, "PUT", fmt::format("/api/v1/contacts/{}", id), &body, &answer),
        "update contact"));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << io.green("✓") << " contact #" << id << " updated\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("update <id>", "Update a single contact's fields");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<UpdateOptions>();
    opts->factory = &f;
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "new phone number", &opts->phone);
    fl.string("name", 0, "", "new name", &opts->name);
    fl.string_array("field", 0, {}, "field to update: --field KEY=VAL", &opts->fields);
    fl.boolean("json", 0, false, "emit raw JSON response", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->contact_id = args[0];
        return updateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
