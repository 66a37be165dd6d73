/*
 * Shows one flow run. It makes a GET of the run below kFlowsPath/runs, decodes the reply into
 * RunResp, then prints either the whole answer as JSON or a labelled summary. The summary always
 * prints lines for flow, status, attempt and start. It adds the node, valor id, player, end times,
 * error and a player-state count only when the reply has them. Every server text goes through
 * TerminalSafe before it is written.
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
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::flow {

namespace {

using pkg::cmdutil::HumaniseAgo;
using pkg::cmdutil::ParseTime;
using pkg::record::field;
using pkg::text::TerminalSafe;

// The run fields the summary reads. The optional members and Given together treat absent and empty
// texts alike, and player_state is kept as raw JSON.
struct RunDetail {
    std::string id;
    std::string flow_id;
    std::string flow_version_id;
    std::string status;
    std::string current_node_id;
    std::optional<std::string> current_node_type;
    std::optional<std::string> current_node_name;
    std::string started_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> failed_at;
    std::optional<std::string> error;
    std::string valor_id;
    std::string display_name;
    std::string flow_name;
    std::int64_t current_attempt = 0;
    nlohmann::json player_state;

    static constexpr auto members() {
        return std::tuple{field("id", &RunDetail::id),
                          field("flow_id", &RunDetail::flow_id),
                          field("flow_version_id", &RunDetail::flow_version_id),
                          field("status", &RunDetail::status),
                          field("current_node_id", &RunDetail::current_node_id),
                          field("current_node_type", &RunDetail::current_node_type),
                          field("current_node_name", &RunDetail::current_node_name),
                          field("started_at", &RunDetail::started_at),
                          field("completed_at", &RunDetail::completed_at),
                          field("failed_at", &RunDetail::failed_at),
                          field("error", &RunDetail::error),
                          field("valor_id", &RunDetail::valor_id),
                          field("display_name", &RunDetail::display_name),
                          field("flow_name", &RunDetail::flow_name),
                          field("current_attempt", &RunDetail::current_attempt),
                          field("player_state", &RunDetail::player_state)};
    }
};

// data is optional so that a reply without a run can be reported. node_map is read only by the
// --json print.
struct RunResp {
    std::optional<RunDetail> data;
    nlohmann::json node_map;
    bool success = false;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &RunResp::data), field("node_map", &RunResp::node_map),
                          field("success", &RunResp::success), field("error", &RunResp::error)};
    }
};

struct RunOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    // Set by the run lambda from the second argument just before runRun is called.
    std::string run_id;
    bool json = false;
};

std::string nodeText(const RunDetail& run) {
    auto text = TerminalSafe(run.current_node_id);
    // For id "n1", type "say" and name "Greeting" this builds "n1 [say] — Greeting". A missing or
    // empty type or name drops its part.
    if (Given(run.current_node_type)) text += " [" + TerminalSafe(*run.current_node_type) + "]";
    if (Given(run.current_node_name)) text += " \u2014 " + TerminalSafe(*run.current_node_name);
    return text;
}

Status runRun(const Context& ctx, const RunOptions& opts) {
    auto& io = *opts.io;
    auto& out = *io.out;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(pkg::cmdutil::Get<RunResp>(
        ctx, *client, pkg::cmdutil::IdPath(fmt::format("{}/runs", kFlowsPath), opts.run_id)));
    // --json prints before the data check, so it succeeds even when the reply carries no run.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    // Without data the plain summary has nothing to show, so the command fails.
    if (!answer.data) return fail("run not found");

    const auto& run = *answer.data;
    // The heading echoes the run id as typed, not run.id from the reply.
    out << io.bold("Run:") << ' ' << TerminalSafe(opts.run_id) << '\n';
    out << "  flow:           " << TerminalSafe(run.flow_id);
    // The flow name is added in parentheses only when the reply has one.
    if (!run.flow_name.empty()) out << " (" << TerminalSafe(run.flow_name) << ')';
    out << '\n';
    out << "  status:         " << pkg::cmdutil::ColorFlowStatus(io, TerminalSafe(run.status))
        << '\n';
    if (!run.current_node_id.empty()) out << "  current node:   " << nodeText(run) << '\n';
    // Printed even when the value is 0.
    out << "  attempt:        " << run.current_attempt << '\n';
    if (!run.valor_id.empty()) out << "  valor id:       " << TerminalSafe(run.valor_id) << '\n';
    if (!run.display_name.empty())
        out << "  player:         " << TerminalSafe(run.display_name) << '\n';
    // ParseTime and HumaniseAgo here are the cmdutil versions named by the using-declarations
    // above.
    out << "  started:        " << HumaniseAgo(ParseTime(run.started_at)) << '\n';
    if (Given(run.completed_at))
        out << "  completed:      " << HumaniseAgo(ParseTime(*run.completed_at)) << '\n';
    if (Given(run.failed_at))
        out << "  failed:         " << HumaniseAgo(ParseTime(*run.failed_at)) << '\n';
    if (Given(run.error)) out << "  error:          " << io.red(TerminalSafe(*run.error)) << '\n';
    // Only a non-empty object is counted, and size() is its number of top-level keys. Arrays and
    // null add no line.
    if (run.player_state.is_object() && !run.player_state.empty())
        out << "  player state:   " << run.player_state.size()
            << " field(s) (use --json for full state)\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRun(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("run <flow_id> <run_id>", "Show one flow run");
    cmd->args = cli::ArgRule::exact(2);
    auto opts = std::make_shared<RunOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    // The run is fetched by its own id; the flow id only names the context.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->run_id = args[1];
        return runRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
