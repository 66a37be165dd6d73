/*
 * Implements `stats system`, which fetches /api/v1/analytics/system as raw JSON and decodes it
 * into the SystemResp envelope. With --json or --jq it emits that envelope unchanged. Otherwise it
 * decodes the envelope's data into the nested SystemShape records and prints a labelled sheet and
 * a per-status breakdown. Each record lists its JSON member names in members(), which pkg::record
 * uses to decode. SystemOptions is filled by the output flags and read by systemRun through the
 * run closure.
 */
#include <map>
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

struct SystemStatus {
    std::int64_t active_calls = 0;
    std::int64_t recent_calls = 0;
    std::int64_t total_calls = 0;
    std::string timestamp;

    static constexpr auto members() {
        return std::tuple{field("active_calls", &SystemStatus::active_calls),
                          field("recent_calls", &SystemStatus::recent_calls),
                          field("total_calls", &SystemStatus::total_calls),
                          field("timestamp", &SystemStatus::timestamp)};
    }
};

struct CallDistribution {
    // A std::map iterates in key order, so the status breakdown prints alphabetically by status,
    // whatever order the server sent.
    std::map<std::string, std::int64_t> by_status;
    std::int64_t total = 0;

    static constexpr auto members() {
        return std::tuple{field("by_status", &CallDistribution::by_status),
                          field("total", &CallDistribution::total)};
    }
};

struct PerformanceMetrics {
    double calls_per_minute = 0;
    double average_duration = 0; // seconds

    static constexpr auto members() {
        return std::tuple{field("calls_per_minute", &PerformanceMetrics::calls_per_minute),
                          field("average_duration", &PerformanceMetrics::average_duration)};
    }
};

struct DateRange {
    std::string start_date;
    std::string end_date;

    static constexpr auto members() {
        return std::tuple{field("start_date", &DateRange::start_date),
                          field("end_date", &DateRange::end_date)};
    }
};

struct SystemShape {
    SystemStatus system_status;
    CallDistribution call_distribution;
    PerformanceMetrics performance_metrics;
    DateRange date_range;

    static constexpr auto members() {
        return std::tuple{field("system_status", &SystemShape::system_status),
                          field("call_distribution", &SystemShape::call_distribution),
                          field("performance_metrics", &SystemShape::performance_metrics),
                          field("date_range", &SystemShape::date_range)};
    }
};

// `data` is passed through untouched for JSON output and only decoded for
// the text view.
struct SystemResp {
    bool success = false;
    nlohmann::json data;

    static constexpr auto members() {
        return std::tuple{field("success", &SystemResp::success), field("data", &SystemResp::data)};
    }
};

struct SystemOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    pkg::cmdutil::Output output;
};

void printSystem(const pkg::iostreams::IOStreams& io, const SystemShape& s) {
    using pkg::cmdutil::FormatInt;
    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    out << io.bold("System analytics") << '\n';
    // The Period line appears only when start_date is non-empty; end_date is printed as it is,
    // even when empty.
    if (!s.date_range.start_date.empty()) {
        out << fmt::format("Period:  {} \u2192 {}\n", TerminalSafe(s.date_range.start_date),
                           TerminalSafe(s.date_range.end_date));
    }
    out << '\n';
    pkg::cmdutil::PrintSheet(
        out,
        {
            {"Active calls", FormatInt(s.system_status.active_calls)},
            {"Recent calls", FormatInt(s.system_status.recent_calls)},
            {"Total in period", FormatInt(s.system_status.total_calls)},
            {"Calls per minute", fmt::format("{:.2f}", s.performance_metrics.calls_per_minute)},
            {"Average duration", fmt::format("{:.1f}s", s.performance_metrics.average_duration)},
        });
    const auto& by_status = s.call_distribution.by_status;
    // An empty distribution ends the output here, with no heading or blank line; a null `data`
    // always takes this path.
    if (by_status.empty()) return;
    out << '\n' << io.bold("Calls by status") << '\n';
    for (const auto& [status, count] : by_status) {
        out << "  " << pkg::cmdutil::ColorStatus(io, TerminalSafe(status)) << "  "
            << FormatInt(count) << '\n';
    }
}

Status systemRun(const Context& ctx, const SystemOptions& opts) {
    // The client is made before any request, so a failing ClientMaker returns its error without
    // touching the network.
    auto client = QUON_TRY(opts.client());
    // The answer as it came: an absent `data` is an error below, a null one is not.
    auto answer =
        QUON_TRY(pkg::cmdutil::Get<nlohmann::json>(ctx, *client, "/api/v1/analytics/system"));
    auto resp = QUON_TRY(
        wrap_error(pkg::record::decode_as<SystemResp>(answer), "apiclient: decode response"));
    // The JSON path returns before the check for `data`, so --json prints the envelope even when
    // `data` is absent.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, *opts.io, resp, opts.output.jq);

    if (!answer.contains("data")) return fail("decode system stats: unexpected end of JSON input");
    // A null `data` becomes an empty object, so each record keeps its default values and the sheet
    // shows zeros instead of failing.
    auto shape =
        QUON_TRY(wrap_error(pkg::record::decode_as<SystemShape>(
                                resp.data.is_null() ? nlohmann::json::object() : resp.data),
                            "decode system stats"));
    printSystem(*opts.io, shape);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdSystem(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("system", "Show system-wide call analytics");
    // The command takes no positional arguments.
    cmd->args = cli::ArgRule::none();
    // The run closure owns a shared_ptr to the options, which keeps the &opts->output pointer
    // given to OutputFlags valid after this function returns.
    auto opts = std::make_shared<SystemOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return systemRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::stats
