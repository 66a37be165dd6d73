/*
 * Implements `webhook test <campaign_id>`. After checking the id and --phone, it looks up the
 * campaign for a label and asks for confirmation. It then POSTs the phone and delay through
 * FireTrigger and reports the answer, either as raw JSON or as a one-line summary. TestOptions is
 * bound to the flags and read by testRun through the run closure.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/webhook/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::webhook {

namespace {

struct TestOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string phone;
    int delay = 0;
    bool yes = false;
    bool json = false;
};

Status testRun(const Context& ctx, const TestOptions& opts, std::string_view arg) {
    auto& io = *opts.io;
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kPositiveCampaignID));
    // An empty phone is refused here, before a client is made or any request is sent.
    if (opts.phone.empty()) return fail("--phone is required");
    auto client = QUON_TRY(opts.client());

    // The question names the campaign when it can be found; the lookup is
    // only a label and its failure is no reason to stop.
    std::string label = fmt::format("#{}", id);
    // On success the label becomes, for example, "#7 (Sales)" with the name escaped; on any lookup
    // error it stays "#7".
    if (auto campaign = FetchCampaign(ctx, *client, id)) {
        label = fmt::format("#{} ({})", campaign->id, pkg::text::TerminalSafe(campaign->name));
    }
    const auto question = fmt::format(
        "You're about to trigger campaign {} with phone {}.\nThis WILL place a real call. "
        "Continue?",
        label, opts.phone);
    // A declined confirmation returns success without firing; the --yes flag and
    // ConfirmPipedOrAbort decide whether the prompt is shown.
    if (!QUON_TRY(pkg::cmdutil::ConfirmPipedOrAbort(io, question, opts.yes))) return {};

    // delay is always sent, and is 0 when the flag is not given.
    nlohmann::json body = {{"phone", opts.phone}, {"delay", opts.delay}};
    auto answer = QUON_TRY(wrap_error(FireTrigger(ctx, *client, id, body), "trigger"));
    // --json prints the answer as it came, whatever its success member holds.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    auto success = answer.is_object() ? answer.find("success") : answer.end();
    // Only a `success` member equal to JSON true gives the queued line; an absent one, false, or
    // the string "true" gives the warning, which shows the whole answer.
    if (answer.is_object() && success != answer.end() && *success == true) {
        *io.out << fmt::format("{} call queued: request_id={} task_id={}\n",
                               pkg::cmdutil::CheckMark(io), AnswerText(answer, "request_id"),
                               AnswerText(answer, "task_id"));
    } else {
        *io.out << fmt::format("{} trigger response: {}\n", io.yellow("!"),
                               pkg::text::TerminalSafe(pkg::jsonio::value_text(answer)));
    }
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdTest(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "test <campaign_id>", "Trigger a webhook campaign to place a real test call");
    cmd->long_desc = "Fire the webhook trigger endpoint for the given campaign to place a\n"
                     "REAL call. Use --phone to specify the destination number.\n\n"
                     "This command will prompt for confirmation unless -y/--yes is passed.\n"
                     "The request goes via your CLI's bearer token; if your token doesn't\n"
                     "have access, the trigger will fail with 401/403.";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TestOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("phone", 0, "", "destination phone number (E.164, e.g. +9199\u2026) \u2014 required",
              &opts->phone)
        .mark_required();
    fl.integer("delay", 0, 0, "seconds to wait before placing the call (server-side)",
               &opts->delay);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes, "skip the interactive confirmation prompt");
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return testRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
