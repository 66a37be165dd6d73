/*
 * Implements `calls stats`: it fetches aggregate call figures for an optional date range and
 * prints them. The backend's object is kept as a map of JSON values, so whatever keys it returns
 * show up, sorted by name, one line each. The --from and --to flags go into the query string
 * unchanged. --json prints the raw map instead, through the jq filter.
 */
#include "cmd/calls/stats.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::calls {

namespace {

// The figures as the backend names them; their shape is left open.
using Stats = std::map<std::string, nlohmann::json>;

struct StatsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string from;
    std::string to;
    pkg::cmdutil::Output output;
};

std::string orDash(const std::string& s) {
    // An empty string becomes the dash, so a one-sided range still reads as "from → —".
    return s.empty() ? std::string(pkg::cmdutil::kEmDash) : s;
}

std::string statsPath(const StatsOptions& opts) {
    // Only non-empty bounds are sent, and with neither bound the bare path is used. The dates are
    // not checked here.
    std::map<std::string, std::string> query;
    if (!opts.from.empty()) query["from"] = opts.from;
    if (!opts.to.empty()) query["to"] = opts.to;
    if (query.empty()) return "/api/v1/calls/stats";
    return "/api/v1/calls/stats?" + pkg::http::EncodeQuery(query);
}

// "KEY:" padded to 22 characters, then the value in its default text form.
std::string entryLine(const std::string& key, const nlohmann::json& value) {
    using pkg::text::TerminalSafe;
    std::string label = TerminalSafe(key) + ":";
    // Padding counts runes of the sanitized label, so multibyte keys still line up. A label of 22
    // runes or more gets no padding, and only the single space of the format separates it from its
    // value.
    if (auto n = pkg::text::rune_count(label); n < 22) label.append(22 - n, ' ');
    return fmt::format("  {} {}\n", label, TerminalSafe(pkg::jsonio::value_text(value)));
}

Status statsRun(const Context& ctx, const StatsOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto stats = QUON_TRY(pkg::cmdutil::GetData<Stats>(ctx, *client, statsPath(opts)));

    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, stats, opts.output.jq);
    std::string out = io.bold("Call statistics") + "\n";
    // The Range line appears only when at least one bound was given.
    if (!opts.from.empty() || !opts.to.empty())
        out += fmt::format("  Range: {} \u2192 {}\n", orDash(opts.from), orDash(opts.to));
    for (const auto& [key, value] : stats)
        out += entryLine(key, value);
    // An empty object from the backend prints "(no data)" under the heading.
    if (stats.empty()) out += "  (no data)\n";
    *io.out << out;
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("stats", "Show aggregate call statistics");
    cmd->long_desc = "Show aggregate call statistics for a date range.\n\n"
                     "The backend response shape is left intentionally generic so future stats\n"
                     "fields show up automatically \u2014 pass --json for the full payload.";
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<StatsOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    cmd->flags().string("from", 0, "", "start date (YYYY-MM-DD)", &opts->from);
    cmd->flags().string("to", 0, "", "end date (YYYY-MM-DD)", &opts->to);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return statsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
