/*
 * Implements `webhook logs <campaign_id>`. It validates the id, normalizes the page number and
 * page size, turns the page into an offset, and fetches that page of logs into
 * WebhookLogsResponse. It then prints the decoded response as JSON, or a table followed by a
 * paging footer. All request shaping happens in logsRun; printLogs and localTime only format.
 */
#include <ctime>
#include <ostream>

#include <fmt/format.h>

#include "cmd/webhook/shared.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::webhook {

namespace {

using pkg::record::field;
using pkg::record::Timestamp;

struct WebhookLog {
    std::int64_t id = 0;
    std::int64_t campaign_id = 0;
    std::string request_id;
    nlohmann::json request_payload;
    std::int64_t response_status = 0;
    std::optional<std::int64_t> call_id; // null when no call was placed
    std::optional<std::int64_t> contact_id;
    std::string phone;
    std::int64_t delay_seconds = 0;
    std::string error_message;
    std::string ip_address;
    std::string user_agent;
    // processed_at is decoded and kept in the JSON output, but the table does not show it.
    std::optional<Timestamp> processed_at;
    Timestamp created_at;

    static constexpr auto members() {
        return std::tuple{field("id", &WebhookLog::id),
                          field("campaign_id", &WebhookLog::campaign_id),
                          field("request_id", &WebhookLog::request_id),
                          field("request_payload", &WebhookLog::request_payload),
                          field("response_status", &WebhookLog::response_status),
                          field("call_id", &WebhookLog::call_id),
                          field("contact_id", &WebhookLog::contact_id),
                          field("phone", &WebhookLog::phone),
                          field("delay_seconds", &WebhookLog::delay_seconds),
                          field("error_message", &WebhookLog::error_message),
                          field("ip_address", &WebhookLog::ip_address),
                          field("user_agent", &WebhookLog::user_agent),
                          field("processed_at", &WebhookLog::processed_at),
                          field("created_at", &WebhookLog::created_at)};
    }
};

struct WebhookLogsResponse {
    std::vector<WebhookLog> logs;
    std::int64_t total = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;

    static constexpr auto members() {
        return std::tuple{field("logs", &WebhookLogsResponse::logs),
                          field("total", &WebhookLogsResponse::total),
                          field("limit", &WebhookLogsResponse::limit),
                          field("offset", &WebhookLogsResponse::offset)};
    }
};

struct LogsOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    bool json = false;
    int limit = 50;
    int page = 1;
};

// "YYYY-MM-DD HH:MM:SS" in the local time zone.
std::string localTime(const Timestamp& t) {
    // The record's Unix seconds are converted to time_t for localtime_r, which fills the caller's
    // own tm instead of shared static storage.
    std::time_t secs = static_cast<std::time_t>(t.unix_seconds());
    std::tm local{};
    // If local conversion fails, the cell falls back to the timestamp's UTC date.
    if (::localtime_r(&secs, &local) == nullptr) return t.utc_date();
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; every part is zero-padded
    // to a fixed width.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

Status printLogs(const pkg::iostreams::IOStreams& io, const WebhookLogsResponse& resp, int page,
                 int limit) {
    // An empty page prints only this message, with no table and no footer, so the total is not
    // shown.
    if (resp.logs.empty()) {
        *io.out << "No webhook log entries.\n";
        return {};
    }
    using pkg::cmdutil::TruncateBytes;
    using pkg::text::TerminalSafe;
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"CREATED", "STATUS", "PHONE", "REQUEST_ID", "CALL", "ERROR"});
    for (const auto& log : resp.logs) {
        table.AddRow(
            {localTime(log.created_at), std::to_string(log.response_status),
             TerminalSafe(log.phone), TerminalSafe(TruncateBytes(log.request_id, 18)),
             log.call_id ? std::to_string(*log.call_id) : "-",
             log.error_message.empty() ? "-" : TerminalSafe(TruncateBytes(log.error_message, 40))});
    }
    // A render failure returns its error and skips the footer.
    QUON_TRY(table.Render());
    *io.out << fmt::format("\nshowing {} of {} (page {}, limit {})\n", resp.logs.size(), resp.total,
                           page, limit);
    return {};
}

Status logsRun(const Context& ctx, const LogsOptions& opts, std::string_view arg) {
    // The id is parsed first, so a bad argument fails before any client or request is made.
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kPositiveCampaignID));
    // A limit of zero or below becomes 50, and one above 100 is capped, so 250 becomes 100.
    int limit = opts.limit <= 0 ? 50 : std::min(opts.limit, 100);
    int page = opts.page <= 0 ? 1 : opts.page;
    // Pages are 1-indexed and the product is taken in 64 bits: page 3 with limit 20 gives offset
    // 40.
    std::int64_t offset = static_cast<std::int64_t>(page - 1) * limit;
    auto client = QUON_TRY(opts.client());
    auto path =
        fmt::format("/api/v1/webhooks/campaign/{}/logs?limit={}&offset={}", id, limit, offset);
    auto resp = QUON_TRY(wrap_error(pkg::cmdutil::Get<WebhookLogsResponse>(ctx, *client, path),
                                    "fetch webhook logs"));
    // --json prints the decoded response again, including the server's total, limit and offset.
    if (opts.json) return pkg::cmdutil::PrintJSON(*opts.io, resp);
    // The footer reports the normalized page and limit, not the raw flag values.
    return printLogs(*opts.io, resp, page, limit);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdLogs(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "logs <campaign_id>", "Show recent webhook trigger attempts for a campaign");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<LogsOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "page size (1-100)");
    cmd->flags().integer("page", 0, 1, "1-indexed page number", &opts->page);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return logsRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::webhook
