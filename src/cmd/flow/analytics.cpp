/*
 * Implements `flow analytics <flow_id>`: fetches one flow's run, call and side-effect counters,
 * for the current day or a --from/--to range, and prints them as a sheet or as raw JSON.
 * AnalyticsResp wraps AnalyticsData, and each members() table names the JSON key that each field
 * is read from. analyticsPath and rangeLabel both branch on the same from/to options, so the
 * requested range and the printed label agree. printSheet only formats and makes no requests.
 */
#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/http/url.hpp"

namespace quon::cmd::flow {

namespace {

using pkg::cmdutil::FormatInt;
using pkg::record::field;

struct StatusCount {
    std::string status;
    std::int64_t count = 0;

    // Key table for pkg::record: each entry pairs a JSON key with the member it fills.
    static constexpr auto members() {
        return std::tuple{field("status", &StatusCount::status),
                          field("count", &StatusCount::count)};
    }
};

struct AnalyticsData {
    std::int64_t total_runs = 0;
    std::int64_t active_runs = 0;
    std::int64_t completed_runs = 0;
    std::int64_t failed_runs = 0;
    std::int64_t aborted_runs = 0;
    std::int64_t waiting_runs = 0;
    std::int64_t total_calls = 0;
    std::int64_t answered_calls = 0;
    std::int64_t no_answer_calls = 0;
    std::int64_t failed_calls = 0;
    // Printed as-is with one decimal and a percent sign, e.g. 42.06 shows as 42.1%.
    double answer_rate = 0;
    std::int64_t avg_duration_sec = 0;
    std::int64_t total_bonuses_activated = 0;
    std::int64_t total_sms_sent = 0;
    std::int64_t total_emails_sent = 0;
    // Per-status breakdowns. The text sheet does not print them, so they appear only in --json
    // output.
    std::vector<StatusCount> runs_by_status;
    std::vector<StatusCount> calls_by_status;

    static constexpr auto members() {
        using D = AnalyticsData;
        return std::tuple{field("total_runs", &D::total_runs),
                          field("active_runs", &D::active_runs),
                          field("completed_runs", &D::completed_runs),
                          field("failed_runs", &D::failed_runs),
                          field("aborted_runs", &D::aborted_runs),
                          field("waiting_runs", &D::waiting_runs),
                          field("total_calls", &D::total_calls),
                          field("answered_calls", &D::answered_calls),
                          field("no_answer_calls", &D::no_answer_calls),
                          field("failed_calls", &D::failed_calls),
                          field("answer_rate", &D::answer_rate),
                          field("avg_duration_sec", &D::avg_duration_sec),
                          field("total_bonuses_activated", &D::total_bonuses_activated),
                          field("total_sms_sent", &D::total_sms_sent),
                          field("total_emails_sent", &D::total_emails_sent),
                          field("runs_by_status", &D::runs_by_status),
                          field("calls_by_status", &D::calls_by_status)};
    }
};

struct AnalyticsResp {
    // Absent when the server sends no data; the text path then fails with 'no analytics data'.
    std::optional<AnalyticsData> data;
    bool success = false;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &AnalyticsResp::data),
                          field("success", &AnalyticsResp::success),
                          field("error", &AnalyticsResp::error)};
    }
};

struct AnalyticsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string flow_id;
    // Optional range bounds, sent unchanged apart from query escaping; the flag help allows
    // YYYY-MM-DD or RFC3339.
    std::string from;
    std::string to;
    bool json = false;
};

std::string analyticsPath(const AnalyticsOptions& opts) {
    auto path = pkg::cmdutil::IdPath(kFlowsPath, opts.flow_id, "/analytics");
    // The first query parameter gets '?' and any later one gets '&'. With from=A and to=B the path
    // is .../analytics?from=A&to=B; with only to=B it is .../analytics?to=B; with neither it stays
    // bare.
    char sep = '?';
    if (!opts.from.empty()) {
        path += "?from=" + pkg::http::QueryEscape(opts.from);
        sep = '&';
    }
    if (!opts.to.empty()) path += std::string(1, sep) + "to=" + pkg::http::QueryEscape(opts.to);
    return path;
}

std::string strDefault(const std::string& s, std::string_view fallback) {
    return s.empty() ? std::string(fallback) : s;
}

std::string rangeLabel(const AnalyticsOptions& opts) {
    // No range is labelled today. Otherwise a missing start shows as kEmDash and a missing end as
    // now, e.g. only from=A gives 'A → now'.
    if (opts.from.empty() && opts.to.empty()) return "today";
    return strDefault(opts.from, pkg::cmdutil::kEmDash) + " \u2192 " + strDefault(opts.to, "now");
}

void printSheet(const pkg::iostreams::IOStreams& io, const AnalyticsData& d,
                const std::string& range) {
    auto& out = *io.out;
    // Labels are left-aligned in 17 columns so the counts line up with the hand-padded answer rate
    // and avg duration rows below.
    auto line = [&out](std::string_view label, std::int64_t n) {
        out << fmt::format("  {:<17}{}\n", label, FormatInt(n));
    };
    out << io.bold("Flow analytics:") << ' ' << range << "\n\n" << io.bold("Runs") << '\n';
    line("total:", d.total_runs);
    line("active:", d.active_runs);
    line("waiting:", d.waiting_runs);
    line("completed:", d.completed_runs);
    line("failed:", d.failed_runs);
    line("aborted:", d.aborted_runs);
    out << '\n' << io.bold("Calls") << '\n';
    line("total:", d.total_calls);
    line("answered:", d.answered_calls);
    line("no-answer:", d.no_answer_calls);
    line("failed:", d.failed_calls);
    out << fmt::format("  answer rate:     {:.1f}%\n", d.answer_rate);
    out << fmt::format("  avg duration:    {}s\n", d.avg_duration_sec);
    // The side-effects section appears only when the sum of the three counters is positive.
    if (d.total_bonuses_activated + d.total_sms_sent + d.total_emails_sent > 0) {
        out << '\n' << io.bold("Side-effects") << '\n';
        line("bonuses:", d.total_bonuses_activated);
        line("sms sent:", d.total_sms_sent);
        line("emails sent:", d.total_emails_sent);
    }
}

Status analyticsRun(const Context& ctx, const AnalyticsOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(pkg::cmdutil::Get<AnalyticsResp>(ctx, *client, analyticsPath(opts)));
    // JSON mode returns before the data check, so the raw answer is printed even without data.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    if (!answer.data) return fail("no analytics data");
    printSheet(io, *answer.data, rangeLabel(opts));
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdAnalytics(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "analytics <flow_id>", "Show flow analytics for the current day (or --from/--to range)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<AnalyticsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, "emit raw JSON (includes bucketed series)");
    auto& fl = cmd->flags();
    fl.string("from", 0, "", "start date YYYY-MM-DD or RFC3339", &opts->from);
    fl.string("to", 0, "", "end date YYYY-MM-DD or RFC3339", &opts->to);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->flow_id = args[0];
        return analyticsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
