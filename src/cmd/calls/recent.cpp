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
    int limit = 20;
    bool json = false;
    std::string jq;
};

Status recentRun(const Context& ctx, const RecentOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    const int limit = opts.limit > 0 ? opts.limit : 20;
    auto answer = QUON_TRY(GetRecord<CallListEnvelope>(
        ctx, *client, fmt::format("/api/v1/calls/recent?limit={}", limit)));
    QUON_TRY(CheckSuccess(answer.success, answer.error));

    if (opts.json || !opts.jq.empty())
        return pkg::cmdutil::MaybeJSON(ctx, io, answer.data, opts.jq);
    if (answer.data.empty()) {
        *io.out << "No recent calls.\n";
        return {};
    }
    return RenderCallTable(io, answer.data, DurationColumn::shown);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRecent(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("recent", "Show the most recent calls");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<RecentOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    cmd->flags().integer("limit", 'L', 20, "max calls to return", &opts->limit);
    pkg::cmdutil::JSONFlag(*cmd, &opts->json);
    pkg::cmdutil::JqFlag(*cmd, &opts->jq);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return recentRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
