/*
 * Defines `contacts list <db_id>`, which fetches one page of a database's contacts and prints it
 * as raw JSON, as bare IDs or as a table. NewCmdList binds the flags to a shared ListOptions and
 * keeps it in the run lambda. At run time it takes database_id from the single argument and calls
 * listRun. listRun builds the query, makes the request and picks the output form.
 */
#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

// Filled from the flags when the command is built and from the argument when it runs. client is
// called only at run time, inside listRun.
struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    int limit = 50;
    int page = 1;
    std::string search;
    bool json = false;
    bool quiet = false;
};

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // The page number and limit become an offset through PageOffset. The search term is appended,
    // query-escaped, only when one is given.
    std::string path =
        fmt::format("{}?limit={}&offset={}",
                    cmdutil::IdPath("/api/v1/databases", opts.database_id, "/contacts"), opts.limit,
                    PageOffset(opts.page, opts.limit));
    if (!opts.search.empty()) path += "&search=" + pkg::http::QueryEscape(opts.search);
    auto resp = QUON_TRY(cmdutil::Get<listResp<contactItem>>(ctx, *client, path));

    // --json prints the whole decoded answer, so it takes precedence over --quiet.
    if (opts.json) return cmdutil::PrintJSON(io, resp);
    // A missing data list prints as no rows instead of failing.
    const auto& contacts = resp.data.value_or(std::vector<contactItem>{});
    using pkg::text::TerminalSafe;
    if (opts.quiet) {
        for (const auto& c : contacts)
            *io.out << TerminalSafe(FormatID(c.id)) << '\n';
        return {};
    }
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "PHONE", "NAME", "LAST CALL", "OUTCOME"});
    for (const auto& c : contacts) {
        // An empty name or outcome shows as "-" and no last call shows as "never". Names are made
        // terminal-safe and then cut to 24.
        table.AddRow(
            {TerminalSafe(FormatID(c.id)),
             TerminalSafe(cmdutil::FormatPhone(c.phone, cmdutil::kHyphen)),
             cmdutil::Truncate(c.name.empty() ? "-" : TerminalSafe(c.name), 24),
             c.last_call_at.empty() ? "never"
                                    : cmdutil::HumaniseAgo(cmdutil::ParseTime(c.last_call_at)),
             c.last_status.empty() ? "-" : cmdutil::ColorOutcome(io, TerminalSafe(c.last_status))});
    }
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list <db_id>", "List contacts in a database");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::LimitFlag(*cmd, &opts->limit, "max contacts to return");
    auto& fl = cmd->flags();
    // --page defaults to 1, because pages are counted from 1 when the offset is worked out.
    fl.integer("page", 0, 1, "page number (1-indexed)", &opts->page);
    fl.string("search", 0, "", "filter by phone/name (server-side)", &opts->search);
    cmdutil::RawJSONFlag(*cmd, &opts->json, cmdutil::kRawJSON);
    fl.boolean("quiet", 'q', false, "only print contact IDs", &opts->quiet);
    // The lambda holds the shared options, so the flag targets stay alive as long as the command
    // does.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->database_id = args[0];
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
