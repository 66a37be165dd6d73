/*
 * Implements `calls recent`. It fetches up to --limit of the latest calls and prints JSON
 * (optionally filtered with jq) or a table with the duration column. An empty result prints a
 * message instead. Unlike `calls active`, it adds no count footer.
 */
#include "cmd/calls/recent.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"

namespace quon::cmd::calls {

namespace {

struct RecentOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    // Defaults to 20; LimitFlag below registers the same default along with the short flag 'L'.
    int limit = 20;
    pkg::cmdutil::Output output;
};

Status recentRun(const Context& ctx, const RecentOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // A non-positive --limit falls back to 20.
    const int limit = opts.limit > 0 ? opts.limit : 20;
    auto calls = QUON_TRY(pkg::cmdutil::GetData<std::vector<Call>>(
        ctx, *client, fmt::format("/api/v1/calls/recent?limit={}", limit)));

    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, calls, opts.output.jq);
    if (calls.empty()) {
        *io.out << "No recent calls.\n";
        return {};
    }
    // The table's status is returned directly, so a render error becomes the command's result.
    return RenderCallTable(io, calls, DurationColumn::shown);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRecent(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("recent", "Show the most recent calls");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<RecentOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "max calls to return", 20, 'L');
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return recentRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
