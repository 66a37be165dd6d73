/*
 * Implements `campaigns stats <id>`: each run parses the id, builds a client and GETs the
 * campaign's /stats path into StatsResp. With a JSON output flag, the whole answer, including its
 * success flag, goes to MaybeJSON along with any jq filter. Otherwise PrintStats writes a heading
 * and an aligned sheet of counters. Options live in one StatsOptions that the output-flag bindings
 * and the run lambda both point into.
 */
#include "cmd/campaigns/stats.hpp"

#include <ostream>

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/cmdutil/sheet.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::text::TerminalSafe;
// The envelope of the stats answer. members() names the JSON key that pkg::record maps onto each
// field.
struct StatsResp {
    bool success = false;
    StatsDetail data;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("success", &StatsResp::success), field("data", &StatsResp::data)};
    }
};

// Filled once when the command is built, except id, which each run sets from its argument before
// calling statsRun.
struct StatsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    pkg::cmdutil::Output out;
};

Status statsRun(const Context& ctx, const StatsOptions& opts) {
    auto& io = *opts.io;
    // The client is made only at run time, so no client exists until a run reaches this line.
    auto client = QUON_TRY(opts.client());
    auto resp =
        QUON_TRY(pkg::cmdutil::Get<StatsResp>(ctx, *client, CampaignPath(opts.id, "/stats")));
    // JSON output returns here, before any text formatting, so jq filters see the decoded envelope
    // rather than the sheet.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    PrintStats(io, resp.data);
    return {};
}

} // namespace

void PrintStats(const pkg::iostreams::IOStreams& io, const StatsDetail& s) {
    using pkg::cmdutil::FormatInt;
    using pkg::cmdutil::FormatPercent;
    *io.out << io.bold(fmt::format("Campaign {} stats", s.campaign_id)) << '\n';
    // Answered and Successful put count and rate in one cell, as "120 (x)" where x is
    // FormatPercent of the rate. Duration is shown with one decimal and "s" (12.34 becomes
    // "12.3s"), and PDD and CPS with two decimals.
    std::vector<pkg::cmdutil::SheetLine> lines{
        {"Total contacts", FormatInt(s.total_contacts)},
        {"Processed", FormatInt(s.processed_contacts)},
        {"Total calls", FormatInt(s.total_calls)},
        {"Answered",
         fmt::format("{} ({})", FormatInt(s.answered_calls), FormatPercent(s.answer_rate))},
        {"Successful",
         fmt::format("{} ({})", FormatInt(s.successful_calls), FormatPercent(s.success_rate))},
        {"Failed", FormatInt(s.failed_calls)},
        {"Busy", FormatInt(s.busy_calls)},
        {"No answer", FormatInt(s.no_answer_calls)},
        {"Active calls", FormatInt(s.active_calls)},
        {"Avg duration", fmt::format("{:.1f}s", s.avg_call_duration)},
        {"Avg PDD", fmt::format("{:.2f}s", s.avg_pdd)},
        {"Current CPS", fmt::format("{:.2f}", s.current_cps)},
        {"Max CPS", fmt::format("{:.2f}", s.max_cps)},
        {"Efficiency", FormatPercent(s.efficiency)},
        {"Pending tasks", FormatInt(s.pending_tasks)},
        {"Processing tasks", FormatInt(s.processing_tasks)},
        {"Completed tasks", FormatInt(s.completed_tasks)},
        {"Failed tasks", FormatInt(s.failed_tasks)},
    };
    // The timestamp line is dropped when the server sent none. It is passed through TerminalSafe
    // because it is server text rather than a formatted number.
    if (!s.last_updated.empty()) lines.push_back({"Last updated", TerminalSafe(s.last_updated)});
    pkg::cmdutil::PrintSheet(*io.out, lines);
}

std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("stats <id>", "Show aggregate stats for a campaign");
    cmd->args = cli::ArgRule::exact(1);
    // Held by shared_ptr so that the output-flag bindings, which point into opts->out, and the run
    // lambda keep it alive together with the command.
    auto opts = std::make_shared<StatsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // A bad id fails here, before any client is made or any request is sent.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kCampaignID));
        return statsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
