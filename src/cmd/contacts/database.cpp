#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct DatabaseOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string id;
    bool json = false;
};

std::string joinTags(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& t : tags) {
        if (!out.empty()) out += ", ";
        out += pkg::text::TerminalSafe(t);
    }
    return out;
}

Status databaseRun(const Context& ctx, const DatabaseOptions& opts) {
    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());
    auto resp =
        QUON_TRY(GetRecord<detailResp<dbDetail>>(ctx, *client, pkg::cmdutil::IdPath("/api/v1/databases", opts.id)));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, resp);
    if (!resp.data) return fail("database not found");

    const auto& db = *resp.data;
    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    out << io.bold("Database:") << ' ' << TerminalSafe(db.name) << '\n';
    out << "  id:           " << db.id << '\n';
    if (!db.description.empty()) out << "  description:  " << TerminalSafe(db.description) << '\n';
    if (db.tags && !db.tags->empty()) out << "  tags:         " << joinTags(*db.tags) << '\n';
    out << "  total:        " << Comma(db.total_count) << '\n';
    out << "  valid:        " << Comma(db.valid_count) << '\n';
    out << "  invalid:      " << Comma(db.invalid_count) << '\n';
    out << "  created:      " << Humanise(ParseTime(db.created_at)) << '\n';
    out << "  updated:      " << Humanise(ParseTime(db.updated_at)) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDatabase(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("database <id>", "Show one contact database");
    cmd->aliases = {"db"};
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DatabaseOptions>();
    opts->factory = &f;
    cmd->flags().boolean("json", 0, false, "emit raw JSON", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return databaseRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
