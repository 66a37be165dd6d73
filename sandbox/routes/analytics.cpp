// Analytics computed from the seeded collections: campaigns with their call
// counters, per-operator and per-number call records, messages and the
// AI-webhook contacts.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "sandbox/data/campaign_data.hpp"
#include "sandbox/data/records.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// The first ten characters of the RFC 3339 text, the YYYY-MM-DD date.
std::string date_of(TimePoint t) {
    return rfc3339(t).substr(0, 10);
}

struct Totals {
    std::int64_t calls = 0;
    std::int64_t answered = 0;
    std::int64_t failed = 0;
};

// An empty type sums every campaign; otherwise only campaigns whose type equals it, e.g.
// "promotion".
Totals campaign_totals(const ordered_json& campaigns, std::string_view type = {}) {
    Totals t;
    for (const auto& c : campaigns) {
        if (!type.empty() && text_of(c, "type") != type) continue;
        t.calls += int_of(c, "total_calls");
        t.answered += int_of(c, "answered_calls");
        t.failed += int_of(c, "failed_calls");
    }
    return t;
}

ordered_json dashboard(State& s) {
    auto now = Clock::now();
    const auto& campaigns = collection(s, "campaigns");
    auto all = campaign_totals(campaigns);
    std::int64_t active = 0, contacts = 0;
    for (const auto& c : campaigns) {
        // The bool comparison adds as 0 or 1.
        active += text_of(c, "status") == "active";
        contacts += int_of(c, "total_contacts");
    }
    std::int64_t ai_calls = 0, ai_answered = 0;
    // ai_calls counts contacts with a non-null call_id, while ai_answered counts answered status
    // independently of call_id.
    for (const auto& c : collection(s, "ai_webhook_contacts")) {
        if (c.contains("call_id") && !c["call_id"].is_null()) ++ai_calls;
        ai_answered += text_of(c, "status") == "answered";
    }
    std::int64_t operator_calls = 0;
    for (const auto& r : collection(s, "operator_calls"))
        operator_calls += int_of(r, "calls");
    std::int64_t bonuses = 0;
    for (const auto& l : collection(s, "webhook_logs")) {
        // value() gives an empty object when request_payload is absent; a log counts as a bonus
        // only if its payload has bonus_code and its response_status is 2xx, e.g. 201 / 100 == 2.
        auto payload = l.value("request_payload", ordered_json::object());
        bonuses += payload.is_object() && payload.contains("bonus_code") &&
                   int_of(l, "response_status") / 100 == 2;
    }
    // The period always names the last seven days, but the figures are the campaigns' stored
    // counters and collection sizes, with no time filter.
    return {
        {"period",
         {{"start_date", rfc3339(now - 24h * 7)},
          {"end_date", rfc3339(now)},
          {"granularity", "day"}}},
        {"kpis",
         {{"total_calls", all.calls},
          {"answered_calls", all.answered},
          {"answer_rate", ratio(all.answered, all.calls)},
          {"unique_users", contacts},
          {"ai_calls", ai_calls},
          {"ai_answer_rate", ratio(ai_answered, ai_calls)},
          {"operator_calls", operator_calls},
          {"promo_calls", campaign_totals(campaigns, "promotion").calls},
          {"transactional_calls", campaign_totals(campaigns, "transactional").calls},
          {"flow_calls", collection(s, "flow_runs").size()},
          {"sms_sent", collection(s, "sms_messages").size()},
          {"emails_sent", collection(s, "email_sends").size()},
          {"bonuses_activated", bonuses},
          {"active_campaigns", active}}},
        {"campaigns", {{"total", campaigns.size()}}},
    };
}

ordered_json system_stats(State& s) {
    auto now = Clock::now();
    auto all = campaign_totals(collection(s, "campaigns"));
    // Calls neither answered nor failed are reported as no_answer, clamped at zero when answered
    // plus failed exceeds total.
    auto busy = std::max<std::int64_t>(all.calls - all.answered - all.failed, 0);
    std::int64_t talk_seconds = 0;
    for (const auto& r : collection(s, "operator_calls"))
        talk_seconds += int_of(r, "talk_seconds");
    std::int64_t active = 0;
    for (const auto& c : collection(s, "campaigns"))
        active += text_of(c, "status") == "active";
    // active_calls is three per active campaign, recent_calls a thirtieth of all calls, and
    // calls_per_minute all calls over a week of minutes, e.g. 10080 calls gives 1.0.
    return {
        {"system_status",
         {{"active_calls", active * 3},
          {"recent_calls", all.calls / 30},
          {"total_calls", all.calls},
          {"timestamp", rfc3339(now)}}},
        {"call_distribution",
         {{"by_status", {{"answered", all.answered}, {"failed", all.failed}, {"no_answer", busy}}},
          {"total", all.calls}}},
        {"performance_metrics",
         {{"calls_per_minute", static_cast<double>(all.calls) / (7.0 * 24 * 60)},
          {"average_duration", ratio(talk_seconds, std::max<std::int64_t>(all.answered, 1))}}},
        {"date_range", {{"start_date", date_of(now - 24h * 7)}, {"end_date", date_of(now)}}},
    };
}

// Calls spread over the window, one figure per hour, so that they add up to
// the campaign's share of its total for that window.
ordered_json aggregated(const ordered_json& c, std::int64_t hours) {
    auto total = int_of(c, "total_calls"), answered = int_of(c, "answered_calls");
    // hours is clamped to 1..720; calls in the window scale linearly up to a week and stay at the
    // full total beyond it.
    auto window = std::clamp<std::int64_t>(hours, 1, 24 * 30);
    auto in_window = total * std::min<std::int64_t>(window, 24 * 7) / (24 * 7);
    auto by_hour = ordered_json::array();
    for (std::int64_t h = 0; h < std::min<std::int64_t>(window, 24); ++h)
        by_hour.push_back(in_window / std::min<std::int64_t>(window, 24));
    // Trace: total 1680, answered 840, hours 48 gives in_window 1680 * 48 / 168 = 480, 24 hourly
    // entries of 20 and answered_calls 840 * 480 / 1680 = 240; max(total, 1) avoids dividing by
    // zero when a campaign has no calls.
    return {
        {"campaign_id", int_of(c, "id")},
        {"name", text_of(c, "name")},
        {"status", text_of(c, "status")},
        {"total_calls", in_window},
        {"answered_calls", answered * in_window / std::max<std::int64_t>(total, 1)},
        {"answer_rate", ratio(answered, total)},
        {"failed_calls", int_of(c, "failed_calls") * in_window / std::max<std::int64_t>(total, 1)},
        {"by_hour", std::move(by_hour)}};
}

// Only an active campaign reports live figures: half its max_concurrent_calls, a tenth of its
// total_contacts and a last call 20 seconds ago; any other status gives zeros and a null
// last_call_at.
ordered_json realtime(const ordered_json& c) {
    bool running = text_of(c, "status") == "active";
    return {{"campaign_id", int_of(c, "id")},
            {"status", text_of(c, "status")},
            {"active_calls", running ? int_of(c, "max_concurrent_calls") / 2 : 0},
            {"queued_contacts", running ? int_of(c, "total_contacts") / 10 : 0},
            {"answer_rate", ratio(int_of(c, "answered_calls"), int_of(c, "total_calls"))},
            {"last_call_at", running ? ordered_json(rfc3339(Clock::now() - 20s)) : ordered_json()}};
}

// Sums the records of one key (operator, number) within the campaign, or
// across all campaigns when `campaign` is absent.
ordered_json grouped(State& s, const std::string& name, const char* key,
                     std::optional<std::int64_t> campaign) {
    struct Sum {
        std::int64_t calls = 0, answered = 0, talk = 0;
    };
    // std::map orders the output by the key's text, and each group's avg_talk_seconds divides talk
    // by answered with a floor of 1, so a group with no answered calls reports its raw talk
    // seconds.
    std::map<std::string, Sum> sums;
    for (const auto& r : collection(s, name)) {
        // Records match on the campaign's numeric id, which the callers pass as int_of(c, "id").
        if (campaign && int_of(r, "campaign_id") != *campaign) continue;
        auto& sum = sums[text_of(r, key)];
        sum.calls += int_of(r, "calls");
        sum.answered += int_of(r, "answered");
        sum.talk += int_of(r, "talk_seconds");
    }
    auto out = ordered_json::array();
    for (const auto& [k, sum] : sums) {
        out.push_back(
            {{key, k},
             {"calls", sum.calls},
             {"answered", sum.answered},
             {"answer_rate", ratio(sum.answered, sum.calls)},
             {"avg_talk_seconds", ratio(sum.talk, std::max<std::int64_t>(sum.answered, 1))}});
    }
    return out;
}

using CampaignView = ordered_json (*)(State&, const ordered_json&, const httplib::Request&);

// Answers for one existing campaign; an unknown one is a 404.
httplib::Server::Handler
per_campaign(App& app, CampaignView view,
             std::function<void(ordered_json&, const httplib::Request&)> extra = {}) {
    // An id that path_int cannot read is answered with 404, the same as an unknown campaign.
    return authed(app, [&app, view, extra](const auto& req, auto& res, const auto&) {
        auto id = path_int(req);
        auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
            const auto* c = id ? find_campaign(s, *id) : nullptr;
            if (c == nullptr) return std::nullopt;
            ordered_json out = {{"success", true}, {"data", view(s, *c, req)}};
            // extra receives the whole envelope, so it adds members beside data, as the aggregated
            // route adds period.
            if (extra) extra(out, req);
            return out;
        });
        if (!answer) return send_not_found(res, "campaign");
        send_json(res, 200, *answer);
    });
}

// Defaults to 24; aggregated clamps whatever value arrives here to 1..720.
std::int64_t hours_of(const httplib::Request& req) {
    return query_int(req, "hours", 24);
}

} // namespace

void add_analytics_routes(httplib::Server& server, App& app) {
    const std::string base = "/api/v1/analytics";
    server.Get(base + "/dashboard", authed(app, [&app](const auto&, auto& res, const auto&) {
                   // dashboard takes State&, so store.with can run it directly.
                   send_json(res, 200, {{"success", true}, {"data", app.store.with(dashboard)}});
               }));
    server.Get(base + "/system", authed(app, [&app](const auto&, auto& res, const auto&) {
                   send_json(res, 200, {{"success", true}, {"data", app.store.with(system_stats)}});
               }));
    server.Get(base + "/dids", authed(app, [&app](const auto&, auto& res, const auto&) {
                   auto data = app.store.with(
                       [](State& s) { return grouped(s, "did_calls", "number", std::nullopt); });
                   send_json(res, 200, {{"success", true}, {"data", data}});
               }));
    // The pattern also matches negative ids, which are looked up and answered with 404.
    const std::string campaign = base + R"(/campaigns/(-?\d+))";
    server.Get(
        campaign + "/aggregated",
        per_campaign(
            app,
            [](State&, const ordered_json& c, const httplib::Request& req) {
                return aggregated(c, hours_of(req));
            },
            [](ordered_json& out, const httplib::Request& req) { out["period"] = hours_of(req); }));
    server.Get(campaign + "/realtime",
               per_campaign(app, [](State&, const ordered_json& c, const httplib::Request&) {
                   return realtime(c);
               }));
    server.Get(campaign + "/operators",
               per_campaign(app, [](State& s, const ordered_json& c, const httplib::Request&) {
                   return grouped(s, "operator_calls", "operator", int_of(c, "id"));
               }));
    server.Get(campaign + "/dids",
               per_campaign(app, [](State& s, const ordered_json& c, const httplib::Request&) {
                   return grouped(s, "did_calls", "number", int_of(c, "id"));
               }));
    server.Get(campaign + "/export",
               per_campaign(app, [](State& s, const ordered_json& c, const httplib::Request&) {
                   // The export bundles the raw campaign with a fixed one-week aggregate and both
                   // groupings; an hours query parameter has no effect here.
                   return ordered_json{
                       {"campaign", c},
                       {"aggregated", aggregated(c, 24 * 7)},
                       {"operators", grouped(s, "operator_calls", "operator", int_of(c, "id"))},
                       {"dids", grouped(s, "did_calls", "number", int_of(c, "id"))},
                       {"exported_at", rfc3339(Clock::now())}};
               }));
}

} // namespace quon::sandbox
