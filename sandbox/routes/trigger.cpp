// The webhook of a transactional campaign: places one outbound call, which
// then shows in the call records as originating.
#include <fmt/format.h>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// Every triggered call and its log entry name this node.
constexpr const char* dialling_node = "ast-mum-01";

struct Refusal {
    int status;
    std::string error;
};

// The first campaign with a matching id decides: not transactional 400, not active 409; no match,
// or no "campaigns" member at all, gives 404.
std::optional<Refusal> check_campaign(State& s, std::int64_t id) {
    for (const auto& c : s.data.value("campaigns", ordered_json::array())) {
        if (int_member(c, "id") != id) continue;
        if (text_of(c, "type") != "transactional") {
            return Refusal{400,
                           fmt::format("campaign {} is not a transactional webhook campaign", id)};
        }
        if (auto status = text_of(c, "status"); status != "active") {
            return Refusal{409, fmt::format("campaign {} is not active (status: {})", id, status)};
        }
        return std::nullopt;
    }
    return Refusal{404, "campaign not found"};
}

// One above the largest id present: an empty list gives 1, ids 3 and 7 give 8.
std::int64_t next_id(const ordered_json& list) {
    std::int64_t top = 0;
    for (const auto& item : list)
        top = std::max(top, int_member(item, "id"));
    return top + 1;
}

// The new call, with every payload member as a call attribute.
std::int64_t place_call(State& s, std::int64_t campaign, const ordered_json& payload) {
    auto& calls = s.data["calls"];
    // A "calls" member that is missing or not an array is replaced by an empty array before
    // appending.
    if (!calls.is_array()) calls = ordered_json::array();
    auto id = next_id(calls);
    auto now = rfc3339(Clock::now());
    // phone_number comes from "phone" first; the other members are copied after it, so a payload
    // member named "phone_number" overwrites it.
    ordered_json attributes = {{"phone_number", payload["phone"]}};
    for (const auto& [key, value] : payload.items()) {
        if (key != "phone") attributes[key] = value;
    }
    calls.push_back({{"id", id},
                     {"campaign_id", campaign},
                     {"contact_id", 0},
                     {"attempt_number", 1},
                     {"status", "originating"},
                     {"start_time", now},
                     {"duration", 0},
                     {"ringing_duration", 0},
                     {"cost", 0.0},
                     {"is_robot_detected", false},
                     {"attributes", std::move(attributes)},
                     {"node", dialling_node},
                     {"direction", "outbound"}});

    auto& logs = s.data["call_logs"];
    if (!logs.is_array()) logs = ordered_json::array();
    ordered_json entry = {
        {"id", next_id(logs)},
        {"timestamp", now},
        {"level", "info"},
        {"node", dialling_node},
        {"call_id", id},
        {"event", "webhook_trigger"},
        {"message", fmt::format("Call queued by the webhook of campaign #{}", campaign)}};
    // Inserted at the front, so the call log stays newest first.
    logs.insert(logs.begin(), std::move(entry));
    return id;
}

void trigger(App& app, const httplib::Request& req, httplib::Response& res) {
    auto campaign = path_int(req);
    // Parsing without exceptions: a malformed body yields a discarded value, which is not an
    // object and so answers 400.
    auto payload = ordered_json::parse(req.body, nullptr, false);
    if (!payload.is_object()) {
        send_json(res, 400, {{"success", false}, {"error", "body must be a JSON object"}});
        return;
    }
    auto phone = payload.find("phone");
    // phone must be present, a string and non-empty; a number or null is refused the same way.
    if (phone == payload.end() || !phone->is_string() ||
        phone->get_ref<const std::string&>().empty()) {
        send_json(res, 400, {{"success", false}, {"error", "phone is required"}});
        return;
    }
    // The campaign check and the call insertion happen inside the same store.with call, so the id
    // is chosen from the calls as they are at that point.
    auto outcome = app.store.with([&](State& s) -> std::expected<std::int64_t, Refusal> {
        // An id that path_int cannot turn into a number is answered like an unknown campaign.
        if (!campaign) return std::unexpected(Refusal{404, "campaign not found"});
        if (auto refusal = check_campaign(s, *campaign)) return std::unexpected(*refusal);
        return place_call(s, *campaign, payload);
    });
    if (!outcome) {
        send_json(res, outcome.error().status,
                  {{"success", false}, {"error", outcome.error().error}});
        return;
    }
    // request_id and task_id are fresh random tokens stored nowhere; only call_id refers to stored
    // data.
    send_json(res, 200,
              {{"success", true},
               {"request_id", "req_" + random_token(9)},
               {"task_id", "task_" + random_token(9)},
               {"call_id", *outcome},
               {"status", "queued"}});
}

} // namespace

void add_trigger_routes(httplib::Server& server, App& app) {
    server.Post(
        R"(/api/v1/webhooks/campaign/(-?\d+)/trigger)",
        authed(app, [&app](const auto& req, auto& res, const auto&) { trigger(app, req, res); }));
}

} // namespace quon::sandbox
