#include "cmd/webhook/shared.hpp"

#include <fmt/format.h>

#include "cli/quote.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/jsonio/value_text.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::webhook {

namespace {

using pkg::record::field;

struct CampaignsList {
    std::vector<Campaign> campaigns;
    std::int64_t total = 0;

    static constexpr auto members() {
        return std::tuple{field("campaigns", &CampaignsList::campaigns),
                          field("total", &CampaignsList::total)};
    }
};

struct CampaignsListResponse {
    CampaignsList data;
    bool success = false;

    static constexpr auto members() {
        return std::tuple{field("data", &CampaignsListResponse::data),
                          field("success", &CampaignsListResponse::success)};
    }
};

struct CampaignResponse {
    std::optional<Campaign> data;
    bool success = false;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &CampaignResponse::data),
                          field("success", &CampaignResponse::success),
                          field("error", &CampaignResponse::error, pkg::record::Omit::empty)};
    }
};

template <class T>
Result<T> getRecord(const Context& ctx, pkg::apiclient::Client& client, const std::string& path) {
    nlohmann::json answer;
    QUON_TRY(client.DoJSON(ctx, "GET", path, nullptr, &answer));
    return wrap_error(pkg::record::decode_as<T>(answer), "apiclient: decode response");
}

} // namespace

std::unique_ptr<cli::Command> NewCmdWebhook(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("webhook <command>",
                                              "Inspect and exercise webhook-triggered campaigns");
    cmd->long_desc =
        "Manage webhook-triggered campaigns. A webhook campaign places a call when an HTTP "
        "request hits\n"
        "its trigger URL \u2014 useful for transactional notifications (signup\n"
        "bonuses, password resets, etc.). Sub-commands:\n\n"
        "  list     list webhook-type campaigns\n"
        "  view     show one campaign in detail\n"
        "  url      print just the trigger URL (pipe-friendly)\n"
        "  logs     recent webhook trigger attempts\n"
        "  test     fire the trigger to place a real test call (requires confirm)\n";
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdURL(f));
    cmd->add(NewCmdLogs(f));
    cmd->add(NewCmdTest(f));
    cmd->add(NewCmdTrigger(f));
    return cmd;
}

Result<CampaignPage> FetchWebhookCampaigns(const Context& ctx, pkg::apiclient::Client& client,
                                           std::int64_t limit, std::int64_t offset) {
    auto resp = QUON_TRY(getRecord<CampaignsListResponse>(
        ctx, client,
        fmt::format("/api/v1/campaigns?type=transactional&limit={}&offset={}", limit, offset)));
    return CampaignPage{std::move(resp.data.campaigns), resp.data.total};
}

Result<Campaign> FetchCampaign(const Context& ctx, pkg::apiclient::Client& client,
                               std::int64_t id) {
    if (id <= 0) return fail("campaign id must be positive");
    auto resp =
        QUON_TRY(getRecord<CampaignResponse>(ctx, client, fmt::format("/api/v1/campaigns/{}", id)));
    if (resp.data) return std::move(*resp.data);
    if (!resp.error.empty()) return fail(Error(resp.error));
    return fail("campaign {} not found", id);
}

std::string TriggerURL(std::string_view host, std::int64_t id) {
    while (host.ends_with('/'))
        host.remove_suffix(1);
    return fmt::format("{}/api/v1/webhooks/campaign/{}/trigger", host, id);
}

Result<nlohmann::json> FireTrigger(const Context& ctx, pkg::apiclient::Client& client,
                                   std::int64_t id, const nlohmann::json& body) {
    return pkg::cmdutil::CallForObject(
        ctx, client, "POST", fmt::format("/api/v1/webhooks/campaign/{}/trigger", id), &body);
}

std::string AnswerText(const nlohmann::json& answer, std::string_view key) {
    nlohmann::json value;
    if (answer.is_object()) {
        auto it = answer.find(key);
        if (it != answer.end()) value = *it;
    }
    return pkg::text::TerminalSafe(pkg::jsonio::value_text(value));
}

} // namespace quon::cmd::webhook
