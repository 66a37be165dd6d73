/*
 * Implements `contacts database <id>` (alias `db`), which fetches one database's detail record. It
 * prints either the whole response as JSON or a labelled summary. Server text such as the name,
 * description and tags goes through TerminalSafe before printing. Counts are printed with
 * FormatInt, and timestamps are parsed and then shown relative to now.
 */
#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct DatabaseOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string id;
    bool json = false;
};

// Sanitises each tag and joins them with ", ". For example, {"a","b"} gives "a, b", and an empty
// list gives an empty string.
std::string joinTags(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& t : tags) {
        if (!out.empty()) out += ", ";
        out += pkg::text::TerminalSafe(t);
    }
    return out;
}

Status databaseRun(const Context& ctx, const DatabaseOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(cmdutil::Get<detailResp<dbDetail>>(
        ctx, *client, cmdutil::IdPath("/api/v1/databases", opts.id)));
    // JSON mode prints the response even when it carries no data, which is why the not-found check
    // comes after it.
    if (opts.json) return cmdutil::PrintJSON(io, resp);
    // A request that succeeds but returns no data is reported as an error rather than an empty
    // summary.
    if (!resp.data) return fail("database not found");

    const auto& db = *resp.data;
    using cmdutil::FormatInt;
    using cmdutil::HumaniseAgo;
    using cmdutil::ParseTime;
    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    out << io.bold("Database:") << ' ' << TerminalSafe(db.name) << '\n';
    out << "  id:           " << db.id << '\n';
    // Optional lines: the description appears only when non-empty.
    if (!db.description.empty()) out << "  description:  " << TerminalSafe(db.description) << '\n';
    // tags is optional; the line appears only when the list is present and has at least one entry.
    if (db.tags && !db.tags->empty()) out << "  tags:         " << joinTags(*db.tags) << '\n';
    out << "  total:        " << FormatInt(db.total_count) << '\n';
    out << "  valid:        " << FormatInt(db.valid_count) << '\n';
    out << "  invalid:      " << FormatInt(db.invalid_count) << '\n';
    // Both timestamps go through ParseTime first, so HumaniseAgo receives parsed times rather than
    // the server's strings.
    out << "  created:      " << HumaniseAgo(ParseTime(db.created_at)) << '\n';
    out << "  updated:      " << HumaniseAgo(ParseTime(db.updated_at)) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDatabase(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("database <id>", "Show one contact database");
    cmd->aliases = {"db"};
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DatabaseOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::RawJSONFlag(*cmd, &opts->json, cmdutil::kRawJSON);
    // The positional id is copied into the shared options when the command runs, because args
    // exist only then.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return databaseRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
