/*
 * Implements `campaigns list`. Filter and paging flags become a query string, and one GET on the
 * campaigns path returns a page of campaigns. The result is printed as JSON, as bare ids with the
 * quiet flag, or as a table. ListOptions is filled by the flag bindings in NewCmdList and read by
 * listQuery and listRun when the command runs.
 */
#include <ostream>

#include "cmd/campaigns/list.hpp"
#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::record::field;
using pkg::text::TerminalSafe;

struct CampaignRow {
    std::int64_t id = 0;
    std::string name;
    std::string type;
    std::string status;
    std::int64_t total_calls = 0;
    // answered_calls and failed_calls are decoded, but the table shows only total_calls.
    std::int64_t answered_calls = 0;
    std::int64_t failed_calls = 0;
    // Shown as relative time in the CREATED column.
    pkg::record::Timestamp created_at;

    static constexpr auto members() {
        return std::tuple{field("id", &CampaignRow::id),
                          field("name", &CampaignRow::name),
                          field("type", &CampaignRow::type),
                          field("status", &CampaignRow::status),
                          field("total_calls", &CampaignRow::total_calls),
                          field("answered_calls", &CampaignRow::answered_calls),
                          field("failed_calls", &CampaignRow::failed_calls),
                          field("created_at", &CampaignRow::created_at)};
    }
};

struct CampaignPage {
    std::vector<CampaignRow> campaigns;
    // total is decoded but not printed by the text view.
    std::int64_t total = 0;

    static constexpr auto members() {
        return std::tuple{field("campaigns", &CampaignPage::campaigns),
                          field("total", &CampaignPage::total)};
    }
};

struct ListResp {
    bool success = false;
    CampaignPage data;
    std::int64_t limit = 0;
    std::int64_t offset = 0;

    static constexpr auto members() {
        return std::tuple{field("success", &ListResp::success), field("data", &ListResp::data),
                          field("limit", &ListResp::limit), field("offset", &ListResp::offset)};
    }
};

struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string status;
    std::string type;
    std::string search;
    int limit = 50;
    int page = 1;
    pkg::cmdutil::Output out;
};

// PageOf turns limit and page into limit and offset; empty filters are left out, so no flag means
// no filter key in the query.
std::string listQuery(const ListOptions& opts) {
    const Page page = PageOf(opts.limit, opts.page);
    // A std::map keeps its keys sorted, so the parameters reach EncodeQuery in one fixed order
    // whatever the order of the checks below.
    std::map<std::string, std::string> query{{"limit", std::to_string(page.limit)},
                                             {"offset", std::to_string(page.offset)}};
    if (!opts.search.empty()) query["search"] = opts.search;
    if (!opts.status.empty()) query["status"] = opts.status;
    if (!opts.type.empty()) query["type"] = opts.type;
    return pkg::http::EncodeQuery(query);
}

Status renderTable(const pkg::iostreams::IOStreams& io, const std::vector<CampaignRow>& rows) {
    using pkg::tableprinter::AlignRight;
    auto table = NewTable(io);
    table.Headers({"ID", "NAME", "STATUS", "TYPE", "CALLS", "CREATED"});
    for (const auto& c : rows) {
        // The column order differs from the struct: status comes before type.
        table.AddFieldRow({{std::to_string(c.id)},
                           {TerminalSafe(c.name)},
                           {pkg::cmdutil::ColorStatus(io, TerminalSafe(c.status))},
                           {TerminalSafe(c.type)},
                           {pkg::cmdutil::FormatInt(c.total_calls), AlignRight},
                           {pkg::cmdutil::FormatRelativeTime(c.created_at)}});
    }
    return table.Render();
}

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(pkg::cmdutil::Get<ListResp>(
        ctx, *client, fmt::format("{}?{}", kCampaignsPath, listQuery(opts))));
    // JSON mode is checked first, so --json on an empty page still prints the response.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    const auto& campaigns = resp.data.campaigns;
    if (campaigns.empty()) {
        *io.err_out << "No campaigns found.\n";
        return {};
    }
    // Quiet mode writes one id per line with no header, which suits piping into other commands.
    if (opts.out.quiet) {
        for (const auto& c : campaigns)
            *io.out << c.id << '\n';
        return {};
    }
    return renderTable(io, campaigns);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list", "List campaigns");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& flags = cmd->flags();
    flags.string("status", 0, "",
                 "filter by status (active, paused, stopped, completed, created, all)",
                 &opts->status);
    flags.string("type", 0, "", "filter by type (promotion, transactional, all)", &opts->type);
    flags.string("search", 0, "", "case-insensitive name search", &opts->search);
    pkg::cmdutil::LimitPageFlags(*cmd, &opts->limit, &opts->page);
    // Quiet::offered adds the quiet flag that listRun checks.
    pkg::cmdutil::OutputFlags(*cmd, &opts->out, pkg::cmdutil::Quiet::offered);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
