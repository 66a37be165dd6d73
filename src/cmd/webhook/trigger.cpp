/*
 * Implements `webhook trigger <campaign_id>`. It builds a JSON payload from --phone, --delay,
 * --name and --vars, asks for confirmation, POSTs the payload through FireTrigger, and prints
 * either the raw answer or its request and task ids. The payload is built before the prompt, so
 * the question shows the phone that will actually be sent.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/webhook/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/vars.hpp"

namespace quon::cmd::webhook {

namespace {

struct TriggerOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string phone;
    std::string name;
    std::vector<std::string> vars;
    int delay = 0;
    bool yes = false;
    bool json = false;
};

// phone, delay when positive, name when given, then the --vars pairs as
// texts, which may replace any of the three.
Result<nlohmann::json> triggerBody(const TriggerOptions& opts) {
    nlohmann::json body = {{"phone", opts.phone}};
    // A delay of zero or below is left out of the body, whereas `webhook test` always sends delay.
    if (opts.delay > 0) body["delay"] = opts.delay;
    if (!opts.name.empty()) body["name"] = opts.name;
    // A ParseVars error ends the build; the pairs are applied last, so --phone +1 with --vars
    // phone=+2 sends "+2".
    for (auto& [key, value] : QUON_TRY(pkg::cmdutil::ParseVars(opts.vars, "--vars")))
        body[key] = value;
    return body;
}

Status triggerRun(const Context& ctx, const TriggerOptions& opts, std::string_view arg) {
    auto& io = *opts.io;
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kPositiveCampaignID));
    // An empty phone is refused before a client is made.
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());
    // Building the body before the prompt means a malformed --vars fails without asking anything.
    auto body = QUON_TRY(triggerBody(opts));
    // The question names the phone that is sent, which --vars phone=... may
    // have replaced.
    auto question = fmt::format(
        "About to trigger campaign #{} with phone {}.\nThis WILL place a real call. Continue?", id,
        body["phone"].get<std::string>());
    // A declined confirmation returns success without sending the request.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(io, question, opts.yes))) return {};

    auto answer = QUON_TRY(wrap_error(FireTrigger(ctx, *client, id, body), "trigger"));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << fmt::format("{} call queued: request_id={} task_id={}\n",
                           pkg::cmdutil::CheckMark(io), AnswerText(answer, "request_id"),
                           AnswerText(answer, "task_id"));
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "trigger <campaign_id>", "Trigger a transactional webhook campaign to place a real call");
    cmd->long_desc = "Fire the webhook-trigger endpoint of a transactional campaign to place a\n"
                     "real call. Maps --vars KEY=VAL pairs into the request payload alongside\n"
                     "phone/name. Requires interactive confirmation or -y.";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TriggerOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "destination phone number, E.164 (required)", &opts->phone)
        .mark_required();
    fl.string("name", 0, "", "contact display name", &opts->name);
    // The flag is repeatable; each occurrence adds one KEY=VAL entry to vars.
    fl.string_array("vars", 0, {}, "extra payload fields, repeatable: --vars KEY=VAL", &opts->vars);
    fl.integer("delay", 0, 0, "seconds the server should wait before placing the call",
               &opts->delay);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return triggerRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
