/*
 * Implements `contacts databases` (alias `dbs`), which lists contact databases one page at a time.
 * The page size comes from --limit and the offset is derived from --page, with an optional
 * server-side name search. Output is either the raw JSON response, bare ids with -q, or a table of
 * id, name, contact count and last update. The options live in a shared struct that the flags
 * write into and the run lambda captures.
 */
#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct DatabasesOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    int limit = 50;
    int page = 1;
    std::string search;
    bool json = false;
    bool quiet = false;
};

Status databasesRun(const Context& ctx, const DatabasesOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // The offset comes from PageOffset. For example, --limit 50 --page 3 gives (3-1)*50 = 100, and
    // page 0 or 1 gives 0.
    std::string path = fmt::format("/api/v1/databases?limit={}&offset={}", opts.limit,
                                   PageOffset(opts.page, opts.limit));
    // The search text is query-escaped so that spaces or "&" in it cannot break the query string.
    if (!opts.search.empty()) path += "&search=" + pkg::http::QueryEscape(opts.search);
    auto resp = QUON_TRY(cmdutil::Get<listResp<dbItem>>(ctx, *client, path));

    // --json is checked first, so it wins when --quiet is also given.
    if (opts.json) return cmdutil::PrintJSON(io, resp);
    // A missing data list is treated as empty, so quiet mode prints nothing and the table has only
    // headers.
    const auto& dbs = resp.data.value_or(std::vector<dbItem>{});
    if (opts.quiet) {
        for (const auto& db : dbs)
            *io.out << db.id << '\n';
        return {};
    }
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "NAME", "CONTACTS", "LAST UPDATED"});
    for (const auto& db : dbs) {
        // The name is sanitised before being truncated to 40, so the limit applies to the text
        // actually shown.
        table.AddRow({std::to_string(db.id),
                      cmdutil::Truncate(pkg::text::TerminalSafe(db.name), 40),
                      cmdutil::FormatInt(db.total_count),
                      cmdutil::HumaniseAgo(cmdutil::ParseTime(db.updated_at))});
    }
    // Render's status becomes the command's result, so a failure while writing the table is
    // reported.
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDatabases(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("databases", "List contact databases");
    cmd->aliases = {"dbs"};
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<DatabasesOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::LimitFlag(*cmd, &opts->limit, "max databases to return");
    auto& fl = cmd->flags();
    fl.integer("page", 0, 1, "page number (1-indexed)", &opts->page);
    fl.string("search", 0, "", "filter by name (server-side, optional)", &opts->search);
    cmdutil::RawJSONFlag(*cmd, &opts->json, cmdutil::kRawJSON);
    fl.boolean("quiet", 'q', false, "only print IDs (one per line)", &opts->quiet);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return databasesRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
