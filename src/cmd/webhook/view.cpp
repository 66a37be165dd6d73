/*
 * Builds the `view` subcommand. It parses the id, fetches the campaign, and prints it either as
 * JSON together with its trigger URL or as a short labelled summary. Strings that come from the
 * server pass through TerminalSafe before they reach the terminal, and the legacy SMS webhook line
 * appears only when that field is set.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/webhook/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::webhook {

namespace {

struct ViewOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    bool json = false;
};

Status viewRun(const Context& ctx, const ViewOptions& opts, std::string_view arg) {
    auto& io = *opts.io;
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kPositiveCampaignID));
    auto client = QUON_TRY(opts.client());
    auto campaign = QUON_TRY(FetchCampaign(ctx, *client, id));
    // Built from the id the server returned rather than the typed one, so the printed URL matches
    // the campaign shown.
    std::string url = TriggerURL(client->Host(), campaign.id);
    if (opts.json) return pkg::cmdutil::PrintJSON(io, CampaignWithURL{campaign, url});

    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    out << fmt::format("{} {} (#{})\n", io.bold("Campaign:"), TerminalSafe(campaign.name),
                       campaign.id);
    out << "  type:    " << TerminalSafe(campaign.type) << '\n';
    out << "  status:  " << TerminalSafe(campaign.status) << '\n';
    out << "  " << io.bold("trigger:") << ' ' << io.cyan(url) << '\n';
    out << fmt::format("  calls:   {} total / {} answered / {} failed\n", campaign.total_calls,
                       campaign.answered_calls, campaign.failed_calls);
    // An empty legacy field leaves the line out altogether rather than printing it blank.
    if (!campaign.webhook_url.empty())
        out << "  sms webhook (legacy field): " << TerminalSafe(campaign.webhook_url) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("view <campaign_id>", "Show one webhook campaign in detail");
    cmd->args = cli::ArgRule::exact(1);
    // Shared with the run lambda, which outlives this function; RawJSONFlag writes the --json
    // choice through a pointer into it.
    auto opts = std::make_shared<ViewOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return viewRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
