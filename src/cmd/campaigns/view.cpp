/*
 * Implements `campaigns view <id>`: each run parses the id, builds a client and GETs the
 * campaign's item path into ViewResp, whose data stays as ordered JSON. JSON output hands that
 * envelope to MaybeJSON with any jq filter, keeping the server's key order. Otherwise the data is
 * decoded into CampaignDetail, and printDetail renders it as a sheet. The output-flag bindings and
 * the run lambda share one ViewOptions.
 */
#include <ostream>

#include "cmd/campaigns/shared.hpp"
#include "cmd/campaigns/view.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/cmdutil/sheet.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::campaigns {

namespace {

using pkg::record::field;
using pkg::text::TerminalSafe;

// The campaign stays as the server wrote it, for JSON output.
struct ViewResp {
    bool success = false;
    // ordered_json keeps keys in the order the server sent them, whereas plain json would sort
    // them.
    nlohmann::ordered_json data;

    static constexpr auto members() {
        return std::tuple{field("success", &ViewResp::success), field("data", &ViewResp::data)};
    }
};

// Holds only the fields the sheet shows. decode_as fills it from ViewResp::data, and only when
// text output is asked for.
struct CampaignDetail {
    std::int64_t id = 0;
    std::string name;
    std::string type;
    std::string status;
    std::int64_t database_id = 0;
    std::int64_t max_attempts = 0;
    std::int64_t calls_per_second = 0;
    std::int64_t max_concurrent_calls = 0;
    bool record_calls = false;
    bool detect_robots = false;
    // Optional in the sheet: an empty URL drops its line.
    std::string webhook_url;
    std::int64_t total_calls = 0;
    std::int64_t answered_calls = 0;
    std::int64_t failed_calls = 0;
    std::int64_t total_contacts = 0;
    std::string created_at;
    std::string updated_at;
    // started_at and completed_at are left out of the sheet when empty, while created_at and
    // updated_at are always shown.
    std::string started_at;
    std::string completed_at;

    static constexpr auto members() {
        using C = CampaignDetail;
        return std::tuple{field("id", &C::id),
                          field("name", &C::name),
                          field("type", &C::type),
                          field("status", &C::status),
                          field("database_id", &C::database_id),
                          field("max_attempts", &C::max_attempts),
                          field("calls_per_second", &C::calls_per_second),
                          field("max_concurrent_calls", &C::max_concurrent_calls),
                          field("record_calls", &C::record_calls),
                          field("detect_robots", &C::detect_robots),
                          field("webhook_url", &C::webhook_url),
                          field("total_calls", &C::total_calls),
                          field("answered_calls", &C::answered_calls),
                          field("failed_calls", &C::failed_calls),
                          field("total_contacts", &C::total_contacts),
                          field("created_at", &C::created_at),
                          field("updated_at", &C::updated_at),
                          field("started_at", &C::started_at),
                          field("completed_at", &C::completed_at)};
    }
};

// Set up once when the command is built. id is overwritten from the argument on each run.
struct ViewOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::int64_t id = 0;
    pkg::cmdutil::Output out;
};

// Renders the two boolean settings as "yes" or "no" rather than true or false.
std::string boolStr(bool b) {
    return b ? "yes" : "no";
}

void printDetail(const pkg::iostreams::IOStreams& io, const CampaignDetail& c) {
    using pkg::cmdutil::FormatInt;
    // IDs and settings are printed with std::to_string, while the counts below go through
    // FormatInt.
    std::vector<pkg::cmdutil::SheetLine> lines{
        {"ID", std::to_string(c.id)},
        {"Name", TerminalSafe(c.name)},
        {"Status", pkg::cmdutil::ColorStatus(io, TerminalSafe(c.status))},
        {"Type", TerminalSafe(c.type)},
        {"Database ID", std::to_string(c.database_id)},
        {"Max attempts", std::to_string(c.max_attempts)},
        {"Calls per second", std::to_string(c.calls_per_second)},
        {"Max concurrent", std::to_string(c.max_concurrent_calls)},
        {"Record calls", boolStr(c.record_calls)},
        {"Detect robots", boolStr(c.detect_robots)},
    };
    if (!c.webhook_url.empty()) lines.push_back({"Webhook URL", TerminalSafe(c.webhook_url)});
    // The sheet keeps a fixed order: settings, the optional webhook, counts and the two
    // timestamps, then the optional start and completion times.
    lines.insert(lines.end(), {{"Total contacts", FormatInt(c.total_contacts)},
                               {"Total calls", FormatInt(c.total_calls)},
                               {"Answered", FormatInt(c.answered_calls)},
                               {"Failed", FormatInt(c.failed_calls)},
                               {"Created", TerminalSafe(c.created_at)},
                               {"Updated", TerminalSafe(c.updated_at)}});
    if (!c.started_at.empty()) lines.push_back({"Started", TerminalSafe(c.started_at)});
    if (!c.completed_at.empty()) lines.push_back({"Completed", TerminalSafe(c.completed_at)});
    pkg::cmdutil::PrintSheet(*io.out, lines);
}

Status viewRun(const Context& ctx, const ViewOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(pkg::cmdutil::Get<ViewResp>(ctx, *client, CampaignPath(opts.id)));
    // JSON output returns before decoding, so a data object that does not fit CampaignDetail
    // breaks only the text output.
    if (opts.out.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, resp, opts.out.jq);
    auto detail =
        QUON_TRY(wrap_error(pkg::record::decode_as<CampaignDetail>(resp.data), "decode campaign"));
    printDetail(io, detail);
    return {};
}

} // namespace

// Takes exactly one id argument plus the shared output flags, like stats.
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("view <id>", "Show one campaign's details");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ViewOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->out);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The id is parsed with kCampaignID, the same rule stats uses.
        opts->id = QUON_TRY(pkg::cmdutil::ParseID(args[0], pkg::cmdutil::kCampaignID));
        return viewRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::campaigns
