/*
 * Implements `calls trigger`, which places one outbound call by POSTing to a campaign's
 * transactional webhook. NewCmdTrigger binds the flags into a shared TriggerOptions. triggerRun
 * checks those values, builds the JSON body with triggerBody, asks for confirmation and sends the
 * request. The answer is printed either as raw JSON or as a one-line summary built with
 * answerText.
 */
#include "cmd/calls/trigger.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/vars.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

namespace {

using Answer = std::map<std::string, nlohmann::json>;

// Filled by the flag bindings in NewCmdTrigger; campaign 0 is the unset value.
struct TriggerOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::int64_t campaign = 0;
    std::string phone;
    std::string name;
    std::vector<std::string> vars;
    bool yes = false;
    bool json = false;
};

// phone, then name when given, then each KEY=VAL of --vars (a later key
// wins, and may replace phone or name). All values are texts.
Result<nlohmann::json> triggerBody(const TriggerOptions& opts) {
    // An empty --name is left out rather than sent as an empty string. Example: --phone +1555
    // --name Ann --vars phone=+1666 gives {"phone":"+1666","name":"Ann"}, because the vars loop
    // runs last.
    nlohmann::json body = {{"phone", opts.phone}};
    if (!opts.name.empty()) body["name"] = opts.name;
    // A malformed KEY=VAL makes ParseVars fail, which stops the run before any prompt or request.
    for (auto& [key, value] : QUON_TRY(pkg::cmdutil::ParseVars(opts.vars, "--vars")))
        body[key] = std::move(value);
    return body;
}

// A missing key becomes a JSON null before value_text. The text passes through TerminalSafe
// because it comes from the server and goes to the terminal.
std::string answerText(const Answer& answer, const char* key) {
    auto it = answer.find(key);
    nlohmann::json value = it == answer.end() ? nlohmann::json() : it->second;
    return pkg::text::TerminalSafe(pkg::jsonio::value_text(value));
}

Status triggerRun(const Context& ctx, const TriggerOptions& opts) {
    auto& io = *opts.io;
    // Zero is the flag's default, so this one check catches both an absent and a non-positive
    // --campaign.
    if (opts.campaign <= 0) return fail("--campaign is required (positive integer)");
    if (opts.phone.empty()) return fail("--phone is required");
    // The client is made only after the flag checks pass, so flag errors are reported before any
    // client error can be.
    auto client = QUON_TRY(opts.client());
    auto body = QUON_TRY(triggerBody(opts));

    // The question names the phone the body carries: --vars phone=... wins
    // over --phone, and the person must see the number that will be called.
    auto question = fmt::format("About to place a real call to {} via campaign #{}. Continue?",
                                body["phone"].get<std::string>(), opts.campaign);
    // When ConfirmOrAbort yields false, the run ends with success and nothing is sent.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbort(io, question, opts.yes))) return {};

    // Errors from the call are prefixed with "trigger". The answer is kept as a map of raw JSON
    // values, so --json prints every field the server sent.
    auto answer = QUON_TRY(
        wrap_error(pkg::cmdutil::Call<Answer>(
                       ctx, *client, "POST",
                       fmt::format("/api/v1/webhooks/campaign/{}/trigger", opts.campaign), body),
                   "trigger"));
    // --json prints the whole answer and skips the summary line.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    *io.out << fmt::format("{} call queued: request_id={} task_id={}\n",
                           pkg::cmdutil::CheckMark(io), answerText(answer, "request_id"),
                           answerText(answer, "task_id"));
    return {};
}

} // namespace

// opts is shared with the run lambda, so the flag target pointers stay valid for as long as the
// command exists.
std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "trigger", "Place an outbound call via a transactional-webhook campaign");
    cmd->long_desc = "Trigger an outbound call by routing through a transactional webhook\n"
                     "campaign. The campaign's settings (DID, voice, retry policy) apply.\n\n"
                     "Requires --campaign and --phone. Confirmation is mandatory unless -y.";
    auto opts = std::make_shared<TriggerOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    auto& fl = cmd->flags();
    fl.integer("campaign", 0, std::int64_t{0}, "campaign id whose webhook to fire (required)",
               &opts->campaign)
        .mark_required();
    fl.string("phone", 0, "", "destination phone, E.164 (required)", &opts->phone).mark_required();
    fl.string("name", 0, "", "contact display name", &opts->name);
    fl.string_array("vars", 0, {}, "extra payload fields: --vars KEY=VAL", &opts->vars);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    // The lambda reads opts only at run time, after flag parsing has filled it.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return triggerRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
