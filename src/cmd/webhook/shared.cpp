/*
 * Implements the request helpers shared by the webhook commands: listing transactional campaigns,
 * fetching one campaign, building and firing the trigger URL, and extracting printable members
 * from a trigger answer. The private CampaignsList and CampaignsListResponse records describe the
 * envelope of the list endpoint for decoding.
 */
#include "cmd/webhook/shared.hpp"

#include <fmt/format.h>

#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/request.hpp"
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

// The list answer: `data` and `success`, no `error` member.
struct CampaignsListResponse {
    CampaignsList data;
    bool success = false;

    static constexpr auto members() {
        return std::tuple{field("data", &CampaignsListResponse::data),
                          field("success", &CampaignsListResponse::success)};
    }
};

} // namespace

Result<CampaignPage> FetchWebhookCampaigns(const Context& ctx, pkg::apiclient::Client& client,
                                           std::int64_t limit, std::int64_t offset) {
    auto resp = QUON_TRY(pkg::cmdutil::Get<CampaignsListResponse>(
        ctx, client,
        fmt::format("/api/v1/campaigns?type=transactional&limit={}&offset={}", limit, offset)));
    return CampaignPage{std::move(resp.data.campaigns), resp.data.total};
}

Result<Campaign> FetchCampaign(const Context& ctx, pkg::apiclient::Client& client,
                               std::int64_t id) {
    // A non-positive id is refused before any request is made.
    if (id <= 0) return fail("campaign id must be positive");
    auto resp = QUON_TRY(pkg::cmdutil::Get<pkg::cmdutil::Envelope<std::optional<Campaign>>>(
        ctx, client, fmt::format("/api/v1/campaigns/{}", id)));
    // A present `data` wins even if `error` is also set; otherwise the server's error text is
    // used, then the not-found message.
    if (resp.data) return std::move(*resp.data);
    if (!resp.error.empty()) return fail(Error(resp.error));
    return fail("campaign {} not found", id);
}

std::string TriggerURL(std::string_view host, std::int64_t id) {
    // Every trailing slash is stripped: host "h//" with id 7 gives
    // "h/api/v1/webhooks/campaign/7/trigger".
    while (host.ends_with('/'))
        host.remove_suffix(1);
    return fmt::format("{}/api/v1/webhooks/campaign/{}/trigger", host, id);
}

Result<nlohmann::json> FireTrigger(const Context& ctx, pkg::apiclient::Client& client,
                                   std::int64_t id, const nlohmann::json& body) {
    // The body is passed by address and sent as the body of the POST request.
    return pkg::cmdutil::CallForObject(
        ctx, client, "POST", fmt::format("/api/v1/webhooks/campaign/{}/trigger", id), &body);
}

std::string AnswerText(const nlohmann::json& answer, std::string_view key) {
    // value stays null unless answer is an object that holds key.
    nlohmann::json value;
    if (answer.is_object()) {
        auto it = answer.find(key);
        if (it != answer.end()) value = *it;
    }
    return pkg::text::TerminalSafe(pkg::jsonio::value_text(value));
}

} // namespace quon::cmd::webhook
