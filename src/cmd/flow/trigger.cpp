#include "cmd/flow/trigger.hpp"

#include <charconv>
#include <ostream>

#include "cli/quote.hpp"
#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::flow {

namespace {

using Answer = std::map<std::string, nlohmann::json>;

struct TriggerOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string flow_arg;
    std::string phone;
    std::string name;
    std::vector<std::string> vars;
    int script_version = 0;
    bool yes = false;
    bool json = false;
};

Result<nlohmann::json> triggerBody(const TriggerOptions& opts) {
    nlohmann::json body = {{"phone", opts.phone}};
    if (!opts.name.empty()) body["name"] = opts.name;
    if (opts.script_version > 0) body["script_version"] = opts.script_version;
    for (auto& [key, value] : QUON_TRY(ParseVars(opts.vars)))
        body[key] = value;
    return body;
}

Status triggerRun(const Context& ctx, const TriggerOptions& opts) {
    auto& io = *opts.io;
    const auto flow_id = QUON_TRY(pkg::cmdutil::ParseID(opts.flow_arg, pkg::cmdutil::kFlowID));
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());
    auto body = QUON_TRY(triggerBody(opts));

    const auto question =
        fmt::format("About to start flow #{} run for phone {}. This places a real call. Continue?",
                    flow_id, opts.phone);
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(io, question, opts.yes))) return {};

    nlohmann::json raw;
    const auto path = fmt::format("/api/v1/flow-webhooks/ai-call-flow/{}/trigger", flow_id);
    QUON_TRY(wrap_error(client->DoJSON(ctx, "POST", path, &body, &raw), "trigger"));
    auto answer = QUON_TRY(wrap_error(
        wrap_error(pkg::record::decode_as<Answer>(raw), "apiclient: decode response"), "trigger"));

    if (opts.json) return PrintJSON(*io.out, answer);
    *io.out << CheckMark(io)
            << " flow run queued: " << Safe(pkg::jsonio::value_text(nlohmann::json(answer)))
            << '\n';
    return {};
}

} // namespace

Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items) {
    std::map<std::string, std::string> vars;
    for (const auto& item : items) {
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("--vars {}: expected KEY=VAL", cli::quote(item));
        vars.insert_or_assign(item.substr(0, eq), item.substr(eq + 1));
    }
    return vars;
}

std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "trigger <flow_id>", "Start an AI call flow run for a single phone number");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TriggerOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "destination phone, E.164 (required)", &opts->phone).mark_required();
    fl.string("name", 0, "", "contact display name", &opts->name);
    fl.string_array("vars", 0, {}, "extra payload fields: --vars KEY=VAL", &opts->vars);
    fl.integer("script-version", 0, 0, "specific published script version (default: latest)",
               &opts->script_version);
    fl.boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    fl.boolean("json", 0, false, "emit raw JSON response", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->flow_arg = args[0];
        return triggerRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
