#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/record/record.hpp"

// The webhook campaign record and the calls every webhook command shares.
namespace quon::cmd::webhook {

// The commands of the `webhook` group, one source file each.
std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdURL(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdLogs(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdTest(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdTrigger(pkg::factory::Factory& f);

struct Campaign {
    std::int64_t id = 0;
    std::string name;
    std::string type;
    std::string status;
    std::string webhook_url; // a legacy SMS webhook, not the trigger URL
    std::int64_t total_calls = 0;
    std::int64_t answered_calls = 0;
    std::int64_t failed_calls = 0;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("id", &Campaign::id),
                          field("name", &Campaign::name),
                          field("type", &Campaign::type),
                          field("status", &Campaign::status),
                          field("webhook_url", &Campaign::webhook_url, pkg::record::Omit::empty),
                          field("total_calls", &Campaign::total_calls),
                          field("answered_calls", &Campaign::answered_calls),
                          field("failed_calls", &Campaign::failed_calls)};
    }
};

// A campaign and its trigger URL as one flat JSON object.
struct CampaignWithURL : Campaign {
    std::string trigger_url;

    static constexpr auto members() {
        return std::tuple_cat(
            Campaign::members(),
            std::tuple{pkg::record::field("trigger_url", &CampaignWithURL::trigger_url)});
    }
};

// GET /api/v1/campaigns?type=transactional&limit=L&offset=O: the campaigns
// and the total; the client's error unchanged.
struct CampaignPage {
    std::vector<Campaign> campaigns;
    std::int64_t total = 0;
};
Result<CampaignPage> FetchWebhookCampaigns(const Context& ctx, pkg::apiclient::Client& client,
                                           std::int64_t limit, std::int64_t offset);

// One campaign; a missing one fails with the server's `error` text, or
// "campaign ID not found" when it gives none.
Result<Campaign> FetchCampaign(const Context& ctx, pkg::apiclient::Client& client, std::int64_t id);

// HOST/api/v1/webhooks/campaign/ID/trigger, trailing "/" of the host removed.
std::string TriggerURL(std::string_view host, std::int64_t id);

// POSTs the trigger body; the answer is a JSON object (null when empty).
Result<nlohmann::json> FireTrigger(const Context& ctx, pkg::apiclient::Client& client,
                                   std::int64_t id, const nlohmann::json& body);

// The %v text of one member of a trigger answer ("<nil>" when absent),
// terminal-safe.
std::string AnswerText(const nlohmann::json& answer, std::string_view key);

} // namespace quon::cmd::webhook
