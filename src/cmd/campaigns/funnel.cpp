/*
 * Implements `campaigns funnel <id>`. It sends one GET on the campaign's contact-statistics path
 * and decodes the answer into nested records. FunnelResp wraps FunnelDetail, which holds contact
 * totals in FunnelStatistics and one FunnelStep per dial attempt, each keyed to JSON through
 * members(). The text view prints a bold heading, a label–value sheet of the totals and, when
 * steps are present, a per-attempt table. FunnelOptions is shared between the builder and the run
 * lambda, which fills in the id before funnelRun reads it.
 */
#include <ostream>

#include "cmd/campaigns/funnel.hpp"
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

using pkg::record::field;
using pkg::text::TerminalSafe;

// Ten counters, each printed as one row of the summary sheet in the order of the sheet rows.
struct FunnelStatistics {
    std::int64_t total_contacts = 0;
    std::int64_t processed_contacts = 0;
    std::int64_t pending_contacts = 0;
    std::int64_t success_contacts = 0;
    std::int64_t failure_contacts = 0;
    std::int64_t primary_success = 0;
    std::int64_t secondary_success = 0;
    std::int64_t tertiary_success = 0;
    std::int64_t not_reached = 0;
    std::int64_t technical_errors = 0;

    static constexpr auto members() {
        using S = FunnelStatistics;
        return std::tuple{field("total_contacts", &S::total_contacts),
                          field("processed_contacts", &S::processed_contacts),
                          field("pending_contacts", &S::pending_contacts),
                          field("success_contacts", &S::success_contacts),
                          field("failure_contacts", &S::failure_contacts),
                          field("primary_success", &S::primary_success),
                          field("secondary_success", &S::secondary_success),
                          field("tertiary_success", &S::tertiary_success),
                          field("not_reached", &S::not_reached),
                          field("technical_errors", &S::technical_errors)};
    }
};

// One row of the per-attempt table; success_rate is passed straight to FormatPercent, so its scale
// is whatever that formatter expects.
struct FunnelStep {
    std::int64_t step = 0;
    std::string label;
    std::int64_t total_attempts = 0;
    std::int64_t successes = 0;
    double success_rate = 0;
    std::int64_t remaining = 0;

    static constexpr auto members() {
        return std::tuple{field("step", &FunnelStep::step),
                          field("label", &FunnelStep::label),
                          field("total_attempts", &FunnelStep::total_attempts),
                          field("successes", &FunnelStep::successes),
                          field("success_rate", &FunnelStep::success_rate),
                          field("remaining", &FunnelStep::remaining)};
    }
};

struct FunnelDetail {
    std::int64_t campaign_id = 0;
    FunnelStatistics statistics;
    std::vector<FunnelStep> funnel;
    // status_distribution and last_updated are decoded but never printed by the text view.
    std::map<std::string, std::int64_t> status_distribution;
    std::string last_updated;

    static constexpr auto members() {
        return std::tuple{field("campaign_id", &FunnelDetail::campaign_id),
                          field("statistics", &FunnelDetail::statistics),
                          field("funnel", &FunnelDetail::funnel),
                          field("status_distribution", &FunnelDetail::status_distribution),
                          field("last_updated", &FunnelDetail::last_updated)};
    }
};

struct FunnelResp {
    bool success = false;
    FunnelDetail data;

    static constexpr auto members() {
        return std::tuple{field("success", &FunnelResp::success), field("data", &FunnelResp::data)};
    }
};

struct FunnelOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    pkg::cmdutil::Output out;
};

Status printFunnel(const pkg::iostreams::IOStreams& io, const FunnelDetail& d) {
    using pkg::cmdutil::FormatInt;
    using pkg::tableprinter::AlignRight;
    const auto& s = d.statistics;
    *io.out << io.bold(fmt::format("Campaign {} funnel", d.campaign_id)) << '\n';
    // FormatInt is used for every count, so the sheet's numbers share one style with the table
    // below.
    pkg::cmdutil::PrintSheet(*io.out, {{"Total contacts", FormatInt(s.total_contacts)},
                                       {"Processed", FormatInt(s.processed_contacts)},
                                       {"Pending", FormatInt(s.pending_contacts)},
                                       {"Success", FormatInt(s.success_contacts)},
                                       {"Failure", FormatInt(s.failure_contacts)},
                                       {"Primary success", FormatInt(s.primary_success)},
                                       {"Secondary success", FormatInt(s.secondary_success)},
                                       {"Tertiary success", FormatInt(s.tertiary_success)},
                                       {"Not reached", FormatInt(s.not_reached)},
                                       {"Technical errors", FormatInt(s.technical_errors)}});
    // A response with no funnel steps ends after the sheet, leaving out the second heading and an
    // empty table.
    if (d.funnel.empty()) return {};

    *io.out << '\n' << io.bold("Per-attempt funnel") << '\n';
    // This table is made directly on io.out, unlike the NewTable(io) tables in the contacts and
    // list commands.
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"STEP", "LABEL", "ATTEMPTS", "SUCCESSES", "RATE", "REMAINING"});
    for (const auto& step : d.funnel) {
        // The label is the only free server text in a row, so it alone goes through TerminalSafe;
        // the numeric columns are right-aligned.
        table.AddFieldRow({{std::to_string(step.step)},
                           {TerminalSafe(step.label)},
                           {FormatInt(step.total_attempts), AlignRight},
                           {FormatInt(step.successes), AlignRight},
                           {pkg::cmdutil::FormatPercent(step.success_rate), AlignRight},
                           {FormatInt(step.remaining), AlignRight}});
    }
    return table.Render();
}

Status funnelRun(const Context& ctx, const FunnelOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(
        pkg::cmdutil::Get<FunnelResp>(ctx, *client, CampaignPath(opts.id, "/contact-statistics")));
    // --json or --jq hands the decoded response to MaybeJSON and skips all text formatting.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    return printFunnel(io, resp.data);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdFunnel(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("funnel <id>",
                                              "Show contact funnel (per-attempt success rates)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<FunnelOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The id is checked at run time, so a bad argument fails before any client is made.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kCampaignID));
        return funnelRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
