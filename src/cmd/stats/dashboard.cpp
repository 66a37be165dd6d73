/*
 * Fetches the dashboard analytics summary and prints it as JSON, or as a period line followed by a
 * sheet of figures. DashResp mirrors the answer. Its data holds the reporting period, the KPI
 * counters and rates, and the campaign count, each decoded through the key table in its members().
 * dashboardRun makes the client, sends one GET to the fixed dashboard path and hands the decoded
 * struct to MaybeJSON or printDashboard.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/stats/stats.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/cmdutil/sheet.hpp"
#include "pkg/record/record.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::stats {

namespace {

using pkg::record::field;
using pkg::record::Timestamp;

// The reporting window: start and end print as UTC dates, and the granularity prints as
// terminal-safe text.
struct Period {
    Timestamp start_date;
    Timestamp end_date;
    std::string granularity;

    static constexpr auto members() {
        return std::tuple{field("start_date", &Period::start_date),
                          field("end_date", &Period::end_date),
                          field("granularity", &Period::granularity)};
    }
};

// Counters are whole numbers. answer_rate and ai_answer_rate are doubles that print through
// FormatPercent beside their counts.
struct KPIs {
    std::int64_t total_calls = 0;
    std::int64_t answered_calls = 0;
    double answer_rate = 0;
    std::int64_t unique_users = 0;
    std::int64_t ai_calls = 0;
    double ai_answer_rate = 0;
    std::int64_t operator_calls = 0;
    std::int64_t promo_calls = 0;
    std::int64_t transactional_calls = 0;
    std::int64_t flow_calls = 0;
    std::int64_t sms_sent = 0;
    std::int64_t emails_sent = 0;
    std::int64_t bonuses_activated = 0;
    std::int64_t active_campaigns = 0;

    static constexpr auto members() {
        return std::tuple{field("total_calls", &KPIs::total_calls),
                          field("answered_calls", &KPIs::answered_calls),
                          field("answer_rate", &KPIs::answer_rate),
                          field("unique_users", &KPIs::unique_users),
                          field("ai_calls", &KPIs::ai_calls),
                          field("ai_answer_rate", &KPIs::ai_answer_rate),
                          field("operator_calls", &KPIs::operator_calls),
                          field("promo_calls", &KPIs::promo_calls),
                          field("transactional_calls", &KPIs::transactional_calls),
                          field("flow_calls", &KPIs::flow_calls),
                          field("sms_sent", &KPIs::sms_sent),
                          field("emails_sent", &KPIs::emails_sent),
                          field("bonuses_activated", &KPIs::bonuses_activated),
                          field("active_campaigns", &KPIs::active_campaigns)};
    }
};

// Kept apart from kpis.active_campaigns; printDashboard shows it as "Campaigns in period".
struct CampaignCount {
    std::int64_t total = 0;

    static constexpr auto members() { return std::tuple{field("total", &CampaignCount::total)}; }
};

struct DashShape {
    Period period;
    KPIs kpis;
    CampaignCount campaigns;

    static constexpr auto members() {
        return std::tuple{field("period", &DashShape::period), field("kpis", &DashShape::kpis),
                          field("campaigns", &DashShape::campaigns)};
    }
};

// The text view reads only data, so success appears only in JSON output.
struct DashResp {
    bool success = false;
    DashShape data;

    static constexpr auto members() {
        return std::tuple{field("success", &DashResp::success), field("data", &DashResp::data)};
    }
};

struct DashboardOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    pkg::cmdutil::Output output;
};

// Prints the heading, a period line of the form "start → end (granularity)", and one sheet line
// per figure. The answered and AI lines each pair a count with its rate in parentheses.
void printDashboard(const pkg::iostreams::IOStreams& io, const DashShape& d) {
    using pkg::cmdutil::FormatInt;
    using pkg::cmdutil::FormatPercent;
    auto& out = *io.out;
    out << io.bold("Dashboard analytics") << '\n';
    out << fmt::format("Period:    {} \u2192 {} ({})\n\n", d.period.start_date.utc_date(),
                       d.period.end_date.utc_date(), pkg::text::TerminalSafe(d.period.granularity));
    const auto& k = d.kpis;
    // The order here is the order of the printed sheet. A new KPI needs both a member in KPIs with
    // its field entry and a line here before it shows in text output.
    const std::vector<pkg::cmdutil::SheetLine> figures = {
        {"Total calls", FormatInt(k.total_calls)},
        {"Answered",
         fmt::format("{} ({})", FormatInt(k.answered_calls), FormatPercent(k.answer_rate))},
        {"Unique users", FormatInt(k.unique_users)},
        {"AI calls",
         fmt::format("{} (answer {})", FormatInt(k.ai_calls), FormatPercent(k.ai_answer_rate))},
        {"Operator calls", FormatInt(k.operator_calls)},
        {"Promo calls", FormatInt(k.promo_calls)},
        {"Transactional", FormatInt(k.transactional_calls)},
        {"Flow calls", FormatInt(k.flow_calls)},
        {"SMS sent", FormatInt(k.sms_sent)},
        {"Emails sent", FormatInt(k.emails_sent)},
        {"Bonuses activated", FormatInt(k.bonuses_activated)},
        {"Active campaigns", FormatInt(k.active_campaigns)},
        {"Campaigns in period", FormatInt(d.campaigns.total)},
    };
    pkg::cmdutil::PrintSheet(out, figures);
}

Status dashboardRun(const Context& ctx, const DashboardOptions& opts) {
    auto client = QUON_TRY(opts.client());
    // The path takes no flags or arguments, and everything shown comes from this single request.
    auto resp = QUON_TRY(pkg::cmdutil::Get<DashResp>(ctx, *client, "/api/v1/analytics/dashboard"));
    // JSON output prints the decoded DashResp, so it holds only the keys named in the members()
    // tables.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, *opts.io, resp, opts.output.jq);
    printDashboard(*opts.io, resp.data);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDashboard(pkg::factory::Factory& f) {
    // Takes no arguments; only the output flags shape the result.
    auto cmd = std::make_unique<cli::Command>("dashboard", "Show the dashboard analytics summary");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<DashboardOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return dashboardRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::stats
