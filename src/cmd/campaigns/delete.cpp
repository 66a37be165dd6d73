/*
 * Implements `campaigns delete <id>`. It first reads the campaign's name and status to fill in the
 * prompt, then asks for confirmation unless -y was passed. After that it sends DELETE and prints
 * either the response as JSON or a one-line confirmation. A failed lookup does not stop the
 * command; it only makes the prompt shorter.
 */
#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/quote.hpp"
#include "cmd/campaigns/delete.hpp"
#include "cmd/campaigns/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::record::field;

struct Target {
    std::string name;
    std::string status;

    static constexpr auto members() {
        return std::tuple{field("name", &Target::name), field("status", &Target::status)};
    }
};

// Only `data` is read: the lookup ignores the rest of the answer.
struct TargetResp {
    Target data;

    static constexpr auto members() { return std::tuple{field("data", &TargetResp::data)}; }
};

struct DeleteOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    pkg::cmdutil::Output out;
    bool yes = false;
};

// Name and status for the prompt; empty when the campaign cannot be read,
// in which case the DELETE reports what is wrong.
Target lookup(const Context& ctx, pkg::apiclient::Client& client, std::int64_t id) {
    auto resp = pkg::cmdutil::Get<TargetResp>(ctx, client, CampaignPath(id));
    return resp ? resp->data : Target{};
}

std::string prompt(std::int64_t id, const Target& t) {
    std::string out = fmt::format("About to delete campaign #{}", id);
    // Example: when the lookup finds nothing, the prompt reads only "About to delete campaign #7."
    // followed by the fixed warning and "Continue?".
    if (!t.name.empty()) out += " " + cli::quote(t.name);
    if (!t.status.empty()) out += fmt::format(" (status: {})", pkg::text::TerminalSafe(t.status));
    return out + ".\nThis will remove the campaign and detach its tasks.\nContinue?";
}

// The backend refuses to delete a running campaign with a plain 500.
Error deleteError(const Error& e, std::int64_t id) {
    std::string text = e.message();
    // Lowercasing first makes the match case-insensitive, so "API 500 … Cannot delete active
    // campaign" is caught.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Both substrings must appear; any other failure, including other 500 errors, is wrapped with
    // "delete campaign" instead.
    if (text.find("api 500") != std::string::npos &&
        text.find("cannot delete active campaign") != std::string::npos)
        return Error(fmt::format(
            "campaign #{} is still active. Run `quon campaigns stop -y {}` first, then retry", id,
            id));
    return e.wrap("delete campaign");
}

Status deleteRun(const Context& ctx, const DeleteOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    const Target target = lookup(ctx, *client, opts.id);
    // The confirmation comes after the lookup, so even a declined prompt has already sent one GET.
    if (!QUON_TRY(pkg::cmdutil::ConfirmOrAbortPrefixed(io, prompt(opts.id, target), opts.yes)))
        return {};

    auto answer = pkg::cmdutil::Call<Object>(ctx, *client, "DELETE", CampaignPath(opts.id));
    // The DELETE error becomes the stop-first hint when it matches; otherwise it is wrapped.
    if (!answer) return fail(deleteError(answer.error(), opts.id));
    // JSON output shows the DELETE response, not the looked-up target.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, *answer, opts.out.jq);
    *io.out << fmt::format("{} Campaign #{} deleted\n", pkg::cmdutil::CheckMark(io), opts.id);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdDelete(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("delete <id>", "Delete a campaign (destructive)");
    cmd->long_desc = "Permanently remove a campaign and detach its tasks. This is\n"
                     "NOT a soft delete; the campaign row is removed and historical call_logs\n"
                     "keep referencing the (now-orphan) campaign_id. Always confirms unless -y\n"
                     "is passed.";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<DeleteOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes, pkg::cmdutil::kSkipPrompt);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // Uses the positive-id rule, unlike contacts and funnel, which parse with kCampaignID.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kPositiveCampaignID));
        return deleteRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
