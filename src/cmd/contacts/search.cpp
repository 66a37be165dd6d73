/*
 * Implements `contacts search`: one GET against a database's contacts endpoint carrying the query
 * and a result cap, then either the raw response as JSON or a table of the matching contacts.
 * NewCmdSearch binds flags into a shared SearchOptions and fills in the two positional arguments
 * at run time. searchRun reads those options, builds the client only at that point, and renders
 * the output.
 */
#include <ostream>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct SearchOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    std::string query;
    // Default cap sent as the limit parameter when --limit is not given.
    int limit = 50;
    bool json = false;
};

Status searchRun(const Context& ctx, const SearchOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // The query is escaped so that spaces or '&' in it stay inside the search parameter; the limit
    // is sent as given.
    const std::string path =
        fmt::format("{}?limit={}&search={}",
                    cmdutil::IdPath("/api/v1/databases", opts.database_id, "/contacts"), opts.limit,
                    pkg::http::QueryEscape(opts.query));
    auto resp = QUON_TRY(cmdutil::Get<searchResp>(ctx, *client, path));

    // JSON mode returns before the empty check, so a response with no hits is still printed in
    // full.
    if (opts.json) return cmdutil::PrintJSON(io, resp);
    // A missing data field is treated the same as an empty list.
    const auto& hits = resp.data.value_or(std::vector<searchItem>{});
    if (hits.empty()) {
        *io.err_out << "No matches for " << cli::quote(opts.query) << '\n';
        return {};
    }
    using pkg::text::TerminalSafe;
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "PHONE", "NAME", "LAST CALL"});
    for (const auto& c : hits) {
        // In each row a blank name becomes '-' and other names are cleaned, then cut to 30 by
        // Truncate. A contact with no last call shows 'never' instead of a parsed time.
        table.AddRow({TerminalSafe(FormatID(c.id)),
                      TerminalSafe(cmdutil::FormatPhone(c.phone, cmdutil::kHyphen)),
                      cmdutil::Truncate(c.name.empty() ? "-" : TerminalSafe(c.name), 30),
                      c.last_call_at.empty()
                          ? "never"
                          : cmdutil::HumaniseAgo(cmdutil::ParseTime(c.last_call_at))});
    }
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdSearch(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("search <db_id> <query>",
                                              "Search contacts inside one database");
    cmd->args = cli::ArgRule::exact(2);
    auto opts = std::make_shared<SearchOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::LimitFlag(*cmd, &opts->limit, "max results");
    cmdutil::RawJSONFlag(*cmd, &opts->json, cmdutil::kRawJSON);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // args[0] and args[1] exist because ArgRule::exact(2) is set above.
        opts->database_id = args[0];
        opts->query = args[1];
        return searchRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
