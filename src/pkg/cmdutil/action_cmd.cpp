/*
 * Builds one lifecycle command from an Action description. The run turns the typed id into a
 * target, asks the action's question when there is one, then POSTs with no body to the target path
 * plus the verb. The answer is printed as JSON, filtered by --jq when given, or as the action's
 * done line after a check mark.
 */
#include "pkg/cmdutil/action_cmd.hpp"

#include <map>
#include <ostream>

#include <nlohmann/json.hpp>

#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::pkg::cmdutil {

namespace {

struct ActionOptions {
    iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    Action action;
    std::string arg;
    Output out;
    bool yes = false;
};

Status actionRun(const Context& ctx, const ActionOptions& opts) {
    auto& io = *opts.io;
    const Action& a = opts.action;
    const auto target = QUON_TRY(a.target(opts.arg));
    auto client = QUON_TRY(opts.client());
    if (!a.question.empty()) {
        const auto question = fmt::format(fmt::runtime(a.question), target.shown);
        // A declined confirmation ends the run successfully, with no request and no output.
        if (!QUON_TRY(a.confirm(io, question, opts.yes))) return {};
    }
    using Object = std::map<std::string, nlohmann::json>;
    auto answer = QUON_TRY(wrap_error(
        Call<Object>(ctx, *client, "POST", fmt::format("{}/{}", target.path, a.verb)), a.failure));
    // Without JSON output the answer is dropped, and only the done line is printed, with the id
    // from the typed argument made terminal-safe.
    if (opts.out.JSON()) return MaybeJSON(ctx, io, answer, opts.out.jq);
    *io.out << CheckMark(io) << ' '
            << fmt::format(fmt::runtime(a.done), text::TerminalSafe(target.shown)) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdAction(factory::Factory& f, Action action) {
    auto cmd = std::make_unique<cli::Command>(action.verb + " <id>", action.short_desc);
    cmd->long_desc = action.long_desc;
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ActionOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    opts->action = std::move(action);
    const bool asks = !opts->action.question.empty();
    // Flag order follows ActionFlags, and --yes exists only for actions that ask. In the
    // yes_raw_json layout only the json flag is bound, so jq stays unset.
    if (opts->action.flags == ActionFlags::json_jq_yes) {
        OutputFlags(*cmd, &opts->out);
        if (asks) YesFlag(*cmd, &opts->yes, opts->action.yes_help);
    } else {
        if (asks) YesFlag(*cmd, &opts->yes, opts->action.yes_help);
        RawJSONFlag(*cmd, &opts->out.json);
    }
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The shared options are filled on each run, so the argument must be stored before
        // actionRun reads it.
        opts->arg = args[0];
        return actionRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::pkg::cmdutil
