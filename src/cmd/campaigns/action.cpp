#include "cmd/campaigns/action.hpp"

#include <ostream>

#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::campaigns {

namespace {

struct ActionOptions {
    pkg::factory::Factory* factory = nullptr;
    Action action;
    std::int64_t id = 0;
    bool json = false;
    std::string jq;
    bool yes = false;
};

Status actionRun(const Context& ctx, const ActionOptions& opts) {
    auto& io = *opts.factory->IOStreams;
    const Action& a = opts.action;
    auto client = QUON_TRY(opts.factory->Client());
    if (!a.prompt.empty()) {
        const auto prompt = fmt::format(fmt::runtime(a.prompt), opts.id);
        if (!QUON_TRY(Confirmed(io, prompt, opts.yes))) return {};
    }
    auto answer = QUON_TRY(wrap_error(
        Call<Object>(ctx, *client, "POST", CampaignPath(opts.id, fmt::format("/{}", a.verb))),
        fmt::format("{} campaign", a.verb)));
    if (JSONMode(opts.json, opts.jq)) return pkg::cmdutil::MaybeJSON(ctx, io, answer, opts.jq);
    *io.out << fmt::format("{} Campaign #{} {}\n", CheckMark(io), opts.id, a.done);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewActionCmd(pkg::factory::Factory& f, const Action& action) {
    auto cmd = std::make_unique<cli::Command>(fmt::format("{} <id>", action.verb),
                                              std::string(action.short_desc));
    cmd->long_desc = action.long_desc;
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ActionOptions>();
    opts->factory = &f;
    opts->action = action;
    pkg::cmdutil::JSONFlag(*cmd, &opts->json);
    pkg::cmdutil::JqFlag(*cmd, &opts->jq);
    if (!action.prompt.empty())
        cmd->flags().boolean("yes", 'y', false, "skip the confirmation prompt", &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kPositiveCampaignID));
        return actionRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
