/*
 * Implements `calls logs`. It requests recent call logs with a limit and leaves rendering, JSON or
 * otherwise, to the shared FetchAndRender helper.
 */
#include "cmd/calls/logs.hpp"

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/getfetch.hpp"

namespace quon::cmd::calls {

namespace {

struct LogsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    int limit = 50;
    pkg::cmdutil::Output output;
};

Status logsRun(const Context& ctx, const LogsOptions& opts) {
    auto client = QUON_TRY(opts.client());
    // A non-positive --limit falls back to 50.
    const int limit = opts.limit > 0 ? opts.limit : 50;
    // The raw json field and the jq expression are passed straight to FetchAndRender; this command
    // defines no table of its own.
    return pkg::cmdutil::FetchAndRender(ctx, *opts.io, *client,
                                        fmt::format("/api/v1/calls/logs?limit={}", limit),
                                        opts.output.json, opts.output.jq);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdLogs(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("logs", "Recent system call logs");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<LogsOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "max results");
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return logsRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
