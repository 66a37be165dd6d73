/*
 * Implements `calls active`. It fetches the calls currently in progress and prints them either as
 * JSON (optionally filtered with jq) or as a call table without the duration column, followed by a
 * count line. An empty list prints a short message instead of the table.
 */
#include "cmd/calls/active.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"

namespace quon::cmd::calls {

namespace {

// client is a factory callable, so the API client is created only when the command runs.
struct ActiveOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    pkg::cmdutil::Output output;
};

Status activeRun(const Context& ctx, const ActiveOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto calls =
        QUON_TRY(pkg::cmdutil::GetData<std::vector<Call>>(ctx, *client, "/api/v1/calls/active"));

    // JSON mode is checked before the empty case, so the "No active calls." text never reaches
    // JSON output.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, calls, opts.output.jq);
    if (calls.empty()) {
        *io.out << "No active calls.\n";
        return {};
    }
    QUON_TRY(RenderCallTable(io, calls, DurationColumn::hidden));
    *io.out << fmt::format("\n{} active call(s).\n", calls.size());
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdActive(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("active", "Show calls currently in progress");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ActiveOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return activeRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
