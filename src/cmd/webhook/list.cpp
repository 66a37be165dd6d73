/*
 * Implements `webhook list`. It fetches one page of transactional campaigns through
 * FetchWebhookCampaigns and pairs each campaign with a trigger URL built from the client's host.
 * It writes the rows as raw JSON, as bare URLs with --quiet, or as a table. ListOptions is filled
 * by the flags and read by listRun through the run closure.
 */
#include <ostream>

#include "cmd/webhook/shared.hpp"
#include "cmd/webhook/text.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::webhook {

namespace {

// The name cell is cut to at most this many bytes before terminal escaping is applied.
constexpr std::size_t kNameBytes = 32;

struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    bool json = false;
    bool quiet = false;
    int limit = 50;
    int offset = 0;
};

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto page = QUON_TRY(
        wrap_error(FetchWebhookCampaigns(ctx, *client, opts.limit, opts.offset), "list campaigns"));
    std::vector<CampaignWithURL> rows;
    for (auto& c : page.campaigns) {
        std::string url = TriggerURL(client->Host(), c.id);
        // Each campaign is moved into its row; page.campaigns is not read again after this loop.
        rows.push_back({std::move(c), std::move(url)});
    }

    // --json wins over --quiet, and both are checked before the empty message; --quiet with no
    // rows prints nothing.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, rows);
    if (opts.quiet) {
        for (const auto& row : rows)
            *io.out << row.trigger_url << '\n';
        return {};
    }
    if (rows.empty()) {
        *io.out << "No webhook campaigns found.\n";
        return {};
    }
    using pkg::text::TerminalSafe;
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "NAME", "TYPE", "URL", "STATUS", "SENT"});
    for (const auto& row : rows) {
        // Only the table shortens the URL: a URL over 50 bytes shows its head and tail around
        // "...", while --json and --quiet keep the full text.
        table.AddRow({std::to_string(row.id),
                      TerminalSafe(pkg::cmdutil::TruncateBytes(row.name, kNameBytes)),
                      TerminalSafe(row.type), TerminalSafe(TruncateMid(row.trigger_url)),
                      TerminalSafe(row.status), std::to_string(row.total_calls)});
    }
    // The status of Render is returned, so a failed write reaches the caller.
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list", "List webhook-triggered campaigns");
    cmd->long_desc = "List campaigns whose calls are placed in response to incoming\n"
                     "webhook requests. The default output is a column-aligned table that\n"
                     "truncates the trigger URL to fit the terminal \u2014 full URLs are\n"
                     "available via --json or 'quon webhook url <id>'.";
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json,
                              "emit raw JSON (one object per campaign, includes full trigger_url)");
    auto& fl = cmd->flags();
    fl.boolean("quiet", 'q', false, "print only the trigger URLs (one per line, for piping)",
               &opts->quiet);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "maximum number of campaigns to return (1-100)");
    // The offset is placed in the query string without change.
    fl.integer("offset", 0, 0, "pagination offset", &opts->offset);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
