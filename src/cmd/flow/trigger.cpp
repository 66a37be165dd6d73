/*
 * Starts one flow run for a phone number. The flow id is parsed and --phone is checked, then a
 * JSON body is built from the flags and --vars. The user confirms before the POST to the flow's
 * trigger webhook. The answer is printed raw with --json, or otherwise as one terminal-safe line
 * after a check mark.
 */
#include <ostream>

#include "cmd/flow/commands.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/cmdutil/vars.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::flow {

namespace {

using Answer = std::map<std::string, nlohmann::json>;

// Filled by the flags, except flow_arg, which the run lambda sets. A script_version of 0 or less
// leaves that key out of the body.
struct TriggerOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string flow_arg;
    std::string phone;
    std::string name;
    std::vector<std::string> vars;
    int script_version = 0;
    bool yes = false;
    bool json = false;
};

// phone, name when given, script_version when above 0, then the --vars
// pairs as texts, which may replace any of the three.
Result<nlohmann::json> triggerBody(const TriggerOptions& opts) {
    // The body starts with phone as a string, so the question below can read it back with
    // get<std::string>.
    nlohmann::json body = {{"phone", opts.phone}};
    if (!opts.name.empty()) body["name"] = opts.name;
    if (opts.script_version > 0) body["script_version"] = opts.script_version;
    // A --vars key equal to phone, name or script_version overwrites the value the flags set, and
    // the new value is a string.
    for (auto& [key, value] : QUON_TRY(pkg::cmdutil::ParseVars(opts.vars, "--vars")))
        body[key] = value;
    return body;
}

Status triggerRun(const Context& ctx, const TriggerOptions& opts) {
    auto& io = *opts.io;
    // The id is parsed before the phone check and before any client is made, so a bad id fails
    // first.
    const auto flow_id = QUON_TRY(pkg::cmdutil::ParseID(opts.flow_arg, pkg::cmdutil::kFlowID));
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());
    auto body = QUON_TRY(triggerBody(opts));

    // The question names the phone that is sent, which --vars phone=... may
    // have replaced.
    const auto question =
        fmt::format("About to start flow #{} run for phone {}. This places a real call. Continue?",
                    flow_id, body["phone"].get<std::string>());
    // A declined prompt returns success without sending anything.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(io, question, opts.yes))) return {};

    const auto path = fmt::format("/api/v1/flow-webhooks/ai-call-flow/{}/trigger", flow_id);
    // Errors from the POST are labelled "trigger".
    auto answer = QUON_TRY(
        wrap_error(pkg::cmdutil::Call<Answer>(ctx, *client, "POST", path, body), "trigger"));
    // --json prints the answer map that Call decoded.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << pkg::cmdutil::CheckMark(io) << " flow run queued: "
            << pkg::text::TerminalSafe(pkg::jsonio::value_text(nlohmann::json(answer))) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "trigger <flow_id>", "Start an AI call flow run for a single phone number");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TriggerOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "destination phone, E.164 (required)", &opts->phone).mark_required();
    fl.string("name", 0, "", "contact display name", &opts->name);
    fl.string_array("vars", 0, {}, "extra payload fields: --vars KEY=VAL", &opts->vars);
    fl.integer("script-version", 0, 0, "specific published script version (default: latest)",
               &opts->script_version);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->flow_arg = args[0];
        return triggerRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
