/*
 * Builds the `url` subcommand, which prints one campaign's webhook trigger URL made from the
 * client's host and the parsed id. The id is checked before a client is made. Only with --verify
 * is the server asked for the campaign, and that answer is used only to stop on a failed fetch;
 * otherwise no request is sent at all.
 */
#include <ostream>

#include "cmd/webhook/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::webhook {

namespace {

struct URLOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    bool verify = false;
};

Status urlRun(const Context& ctx, const URLOptions& opts, std::string_view arg) {
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kPositiveCampaignID));
    auto client = QUON_TRY(opts.client());
    if (opts.verify) QUON_TRY(FetchCampaign(ctx, *client, id));
    *opts.io->out << TriggerURL(client->Host(), id) << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdURL(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("url <campaign_id>",
                                              "Print the webhook trigger URL on stdout");
    cmd->long_desc =
        "Print just the webhook trigger URL \u2014 no decoration, no quotes \u2014 so\n"
        "the output is suitable for piping into curl/xargs. By default the URL\n"
        "is built from your configured host without contacting the server, so\n"
        "this is fast. Use --verify to fetch the campaign and confirm it\n"
        "exists before printing.";
    cmd->args = cli::ArgRule::exact(1);
    // Shared so the --verify flag can write through a pointer into it, and so the run lambda keeps
    // it alive after this function returns.
    auto opts = std::make_shared<URLOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    cmd->flags().boolean("verify", 0, false, "verify the campaign exists before printing the URL",
                         &opts->verify);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return urlRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
