/*
 * Implements `calls list`. It builds a paginated query from the limit, page and filter flags,
 * fetches one page of calls plus pagination data, and renders the result. Output is JSON of the
 * whole page, bare ids in quiet mode, or a table with the duration column followed by a page
 * footer. The options struct is bound to the flags and captured by the run closure.
 */
#include "cmd/calls/list.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/http/url.hpp"

namespace quon::cmd::calls {

namespace {

// Zero campaign and empty status or phone mean "no filter"; limit and page hold whatever the flags
// parsed.
struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string status;
    std::int64_t campaign = 0;
    std::string phone;
    int limit = 50;
    int page = 1;
    pkg::cmdutil::Output output;
};

std::string listPath(const ListOptions& opts) {
    // Non-positive values fall back to limit 50 and page 1.
    const std::int64_t limit = opts.limit > 0 ? opts.limit : 50;
    const std::int64_t page = opts.page > 0 ? opts.page : 1;
    // The offset is (page-1)*limit, so --limit=20 --page=3 asks for offset 40. Computing it in
    // int64 keeps the product of two large ints from overflowing.
    std::map<std::string, std::string> query{{"limit", std::to_string(limit)},
                                             {"offset", std::to_string((page - 1) * limit)}};
    if (!opts.status.empty()) query["status"] = opts.status;
    if (opts.campaign > 0) query["campaign_id"] = std::to_string(opts.campaign);
    // The phone substring is sent as the backend's "search" parameter.
    if (!opts.phone.empty()) query["search"] = opts.phone;
    return "/api/v1/calls/paginated?" + pkg::http::EncodeQuery(query);
}

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto page = QUON_TRY(pkg::cmdutil::GetData<CallsPage>(ctx, *client, listPath(opts)));

    // JSON output carries the whole page, pagination included, not just the calls.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, page, opts.output.jq);
    // Quiet mode prints one id per line, and prints nothing at all for an empty page.
    if (opts.output.quiet) {
        for (const auto& c : page.calls)
            *io.out << c.id << '\n';
        return {};
    }
    if (page.calls.empty()) {
        *io.out << "No calls found.\n";
        return {};
    }
    QUON_TRY(RenderCallTable(io, page.calls, DurationColumn::shown));
    const auto& p = page.pagination;
    // With 50 calls out of 120 on page 1 this prints "Showing 50 of 120 (page 1/3)" and then "Use
    // --page=2 for more.".
    if (p.total > 0)
        *io.out << fmt::format("\nShowing {} of {} (page {}/{})\n", page.calls.size(), p.total,
                               p.current_page, p.total_pages);
    if (p.total > 0 && p.has_next_page)
        *io.out << fmt::format("Use --page={} for more.\n", p.current_page + 1);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list", "List recent calls with optional filters");
    cmd->long_desc = "List calls (paginated) with optional filtering by status,\n"
                     "campaign, or phone substring. Default page size is 50.\n\n"
                     "Examples:\n"
                     "  quon calls list\n"
                     "  quon calls list --status=answered --limit=20\n"
                     "  quon calls list --campaign=42 --phone=987\n"
                     "  quon calls list --json --jq='.calls[].id'";
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("status", 0, "", "filter by status (answered, failed, busy, no-answer, \u2026)",
              &opts->status);
    fl.integer("campaign", 0, std::int64_t{0}, "filter by campaign ID", &opts->campaign);
    fl.string("phone", 0, "", "phone substring (matches search)", &opts->phone);
    pkg::cmdutil::LimitPageFlags(*cmd, &opts->limit, &opts->page);
    // Quiet::offered adds the quiet flag that listRun checks.
    pkg::cmdutil::OutputFlags(*cmd, &opts->output, pkg::cmdutil::Quiet::offered);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
