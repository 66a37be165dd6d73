#include "cmd/calls/active.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"

namespace quon::cmd::calls {

namespace {

struct ActiveOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    bool json = false;
    std::string jq;
};

Status activeRun(const Context& ctx, const ActiveOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(GetRecord<CallListEnvelope>(ctx, *client, "/api/v1/calls/active"));
    QUON_TRY(CheckSuccess(answer.success, answer.error));

    if (opts.json || !opts.jq.empty())
        return pkg::cmdutil::MaybeJSON(ctx, io, answer.data, opts.jq);
    if (answer.data.empty()) {
        *io.out << "No active calls.\n";
        return {};
    }
    QUON_TRY(RenderCallTable(io, answer.data, DurationColumn::hidden));
    *io.out << fmt::format("\n{} active call(s).\n", answer.data.size());
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdActive(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("active", "Show calls currently in progress");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ActiveOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    pkg::cmdutil::JSONFlag(*cmd, &opts->json);
    pkg::cmdutil::JqFlag(*cmd, &opts->jq);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return activeRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
