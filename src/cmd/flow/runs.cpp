/*
 * Lists one flow's runs a page at a time. --page and --limit become an offset, the flow id goes
 * into the query string, and the answer is printed raw with --json or as a table. Each row shows
 * the run's age, duration and who it was for, all measured against one clock reading. A count of
 * runs shown against total runs goes to the error stream.
 */
#include <chrono>
#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::flow {

namespace {

using Clock = std::chrono::system_clock;
using pkg::cmdutil::ParseTime;
using pkg::cmdutil::Truncate;
using pkg::record::field;
using pkg::text::TerminalSafe;

struct RunItem {
    std::string id;
    std::string flow_id;
    std::string status;
    std::string started_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> failed_at;
    std::optional<std::string> current_call_id;
    std::string display_name;
    std::string valor_id;

    static constexpr auto members() {
        return std::tuple{field("id", &RunItem::id),
                          field("flow_id", &RunItem::flow_id),
                          field("status", &RunItem::status),
                          field("started_at", &RunItem::started_at),
                          field("completed_at", &RunItem::completed_at),
                          field("failed_at", &RunItem::failed_at),
                          field("current_call_id", &RunItem::current_call_id),
                          field("display_name", &RunItem::display_name),
                          field("valor_id", &RunItem::valor_id)};
    }
};

// total, limit and offset are the server's paging values; the footer shows these rather than the
// requested ones.
struct RunsResp {
    std::vector<RunItem> data;
    bool success = false;
    std::int64_t total = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &RunsResp::data),     field("success", &RunsResp::success),
                          field("total", &RunsResp::total),   field("limit", &RunsResp::limit),
                          field("offset", &RunsResp::offset), field("error", &RunsResp::error)};
    }
};

struct RunsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string flow_id;
    int limit = 50;
    // Pages start at 1. Any value below 2 means the first page.
    int page = 1;
    bool json = false;
};

// From the start to the end (completed, else failed, else still going).
std::int64_t runSeconds(const RunItem& run, Clock::time_point now) {
    const auto start = ParseTime(run.started_at);
    // A start that is missing or does not parse means no duration, so the row shows 0 seconds.
    if (start.is_zero()) return 0;
    std::int64_t end = Clock::to_time_t(now);
    // completed_at wins even when failed_at is also set. The reference points at the chosen
    // optional without copying it.
    const auto& finished = Given(run.completed_at) ? run.completed_at : run.failed_at;
    if (Given(finished))
        if (auto t = ParseTime(*finished); !t.is_zero()) end = t.unix_seconds();
    // Clamped at 0 when the end comes before the start. A run started at 10:00:00 that failed at
    // 10:02:05 gives 125.
    return std::max<std::int64_t>(end - start.unix_seconds(), 0);
}

// Returns the display name if there is one, else the valor id, each cut to 24; if neither is
// present it returns the hyphen cell.
std::string who(const RunItem& run) {
    if (!run.display_name.empty()) return Truncate(TerminalSafe(run.display_name), 24);
    if (!run.valor_id.empty()) return Truncate(TerminalSafe(run.valor_id), 24);
    return std::string(pkg::cmdutil::kHyphen);
}

Status runsRun(const Context& ctx, const RunsOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // Page 3 with limit 50 gives offset 100. Page 1, 0 or a negative page gives 0.
    const std::int64_t offset =
        opts.page < 2 ? 0 : static_cast<std::int64_t>(opts.page - 1) * opts.limit;
    // Only the flow id needs escaping, because limit and offset are numbers.
    const auto path = fmt::format("{}/runs?flow_id={}&limit={}&offset={}", kFlowsPath,
                                  pkg::http::QueryEscape(opts.flow_id), opts.limit, offset);
    auto answer = QUON_TRY(pkg::cmdutil::Get<RunsResp>(ctx, *client, path));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);

    // One reading of now serves every row, so ages and running durations agree across the table.
    const auto now = Clock::now();
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"RUN ID", "STARTED", "DURATION", "STATUS", "WHO"});
    for (const auto& run : answer.data) {
        table.AddRow({Truncate(TerminalSafe(run.id), 16),
                      pkg::cmdutil::HumaniseAgo(ParseTime(run.started_at), now),
                      pkg::cmdutil::DurationMinutesPadded(runSeconds(run, now)),
                      pkg::cmdutil::ColorFlowStatus(io, TerminalSafe(run.status)), who(run)});
    }
    *io.err_out << fmt::format("\nShowing {} of {} runs (limit {}, offset {})\n",
                               answer.data.size(), pkg::cmdutil::FormatInt(answer.total),
                               answer.limit, answer.offset);
    // The footer has already been written to the error stream before the table is rendered.
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRuns(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("runs <flow_id>", "List runs of one flow");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<RunsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "max runs to return (server caps at 100)");
    cmd->flags().integer("page", 0, 1, "page number (1-indexed)", &opts->page);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // args[0] is the flow id, sent as the flow_id query value.
        opts->flow_id = args[0];
        return runsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
