// AI-webhook campaigns: their own collection with create, update, delete and
// duplicate, their contacts and statistics, and a trigger that queues one
// AI call.
#include <algorithm>

#include <fmt/format.h>

#include "sandbox/data/records.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// Campaigns and their queued contacts are kept in two separate collections and joined through each
// contact's campaign_id; remove deletes only the campaign, leaving its contacts in place.
const std::string kCampaigns = "ai_webhook_campaigns";
const std::string kContacts = "ai_webhook_contacts";

// Linear search by the id member; the pointer points into the collection and is used only inside
// the same store.with call, since a later push_back can move the elements.
ordered_json* find(State& s, const std::string& id) {
    for (auto& c : collection(s, kCampaigns)) {
        if (text_of(c, "id") == id) return &c;
    }
    return nullptr;
}

// "aiw_" plus random_token(6); the result is not checked against existing ids.
std::string new_id() {
    return "aiw_" + random_token(6);
}

void list(App& app, const httplib::Request& req, httplib::Response& res) {
    // A missing, zero or negative limit falls back to 50; there is no offset, so the first limit
    // campaigns in insertion order are returned while total counts all of them.
    auto limit = query_int(req, "limit", 50);
    if (limit <= 0) limit = 50;
    auto answer = app.store.with([&](State& s) {
        auto out = ordered_json::array();
        for (const auto& c : collection(s, kCampaigns)) {
            if (static_cast<std::int64_t>(out.size()) == limit) break;
            out.push_back(c);
        }
        return ordered_json{
            {"success", true},
            {"data", {{"campaigns", std::move(out)}, {"total", collection(s, kCampaigns).size()}}}};
    });
    send_json(res, 200, answer);
}

void view(App& app, const httplib::Request& req, httplib::Response& res) {
    auto found = app.store.with([&](State& s) -> std::optional<ordered_json> {
        if (auto* c = find(s, path_text(req))) return *c;
        return std::nullopt;
    });
    if (!found) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 200, {{"success", true}, {"data", *found}});
}

void create(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    if (text_of(*body, "name").empty()) {
        send_json(res, 422, {{"success", false}, {"error", "name is required"}});
        return;
    }
    auto now = rfc3339(Clock::now());
    ordered_json c = {{"id", new_id()}, {"status", "draft"}};
    // Every body member except id is copied, so a client may set status or any custom field;
    // created_at and updated_at are overwritten right after.
    for (auto& [key, value] : body->items()) {
        if (key != "id") c[key] = value;
    }
    c["created_at"] = now;
    c["updated_at"] = now;
    // The record is built outside the store and only appended inside it.
    app.store.with([&](State& s) { collection(s, kCampaigns).push_back(c); });
    send_json(res, 201, {{"success", true}, {"data", c}});
}

// Only the members the body names change; the id stays.
void update(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    // Same copy rule as create, so a created_at in the body is accepted here, while updated_at is
    // always overwritten.
    auto updated = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto* c = find(s, path_text(req));
        if (c == nullptr) return std::nullopt;
        for (auto& [key, value] : body->items()) {
            if (key != "id") (*c)[key] = value;
        }
        (*c)["updated_at"] = rfc3339(Clock::now());
        return *c;
    });
    if (!updated) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 200, {{"success", true}, {"data", *updated}});
}

void remove(App& app, const httplib::Request& req, httplib::Response& res) {
    bool removed = app.store.with([&](State& s) {
        auto& list = collection(s, kCampaigns);
        // The id to delete is the path segment captured by the route's one group.
        auto it = std::ranges::find_if(
            list, [&](const ordered_json& c) { return text_of(c, "id") == path_text(req); });
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    });
    if (!removed) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 200, {{"success", true}, {"message", "campaign deleted"}});
}

void duplicate(App& app, const httplib::Request& req, httplib::Response& res) {
    auto copy = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto* c = find(s, path_text(req));
        if (c == nullptr) return std::nullopt;
        // The copy keeps every other member of the original, custom fields included; only id,
        // name, status and both timestamps are reset.
        ordered_json out = *c;
        auto now = rfc3339(Clock::now());
        out["id"] = new_id();
        out["name"] = text_of(*c, "name") + " (copy)";
        out["status"] = "draft";
        out["created_at"] = now;
        out["updated_at"] = now;
        collection(s, kCampaigns).push_back(out);
        return out;
    });
    if (!copy) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 201, {{"success", true}, {"data", *copy}});
}

void contacts(App& app, const httplib::Request& req, httplib::Response& res) {
    auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto id = path_text(req);
        if (find(s, id) == nullptr) return std::nullopt;
        auto out = ordered_json::array();
        // Contacts are matched on the path id in insertion order, and total is the count after
        // that filter.
        for (const auto& c : collection(s, kContacts)) {
            if (text_of(c, "campaign_id") == id) out.push_back(c);
        }
        auto total = out.size();
        return ordered_json{{"success", true}, {"data", std::move(out)}, {"total", total}};
    });
    if (!answer) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 200, *answer);
}

void stats(App& app, const httplib::Request& req, httplib::Response& res) {
    auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto id = path_text(req);
        if (find(s, id) == nullptr) return std::nullopt;
        std::map<std::string, std::int64_t> by_status;
        std::int64_t total = 0;
        for (const auto& c : collection(s, kContacts)) {
            if (text_of(c, "campaign_id") != id) continue;
            ++total;
            ++by_status[text_of(c, "status")];
        }
        // Indexing by "answered" inserts a zero entry when none exist, so by_status always lists
        // answered; answer_rate divides by every contact of the campaign, e.g. 3 answered of 4
        // gives 0.75.
        auto answered = by_status["answered"];
        // Contacts without a status still count in total but get no bucket in by_status.
        by_status.erase("");
        return ordered_json{
            {"success", true},
            {"data",
             {{"campaign_id", id},
              {"total_contacts", total},
              {"by_status", by_status},
              {"answer_rate", total > 0 ? static_cast<double>(answered) / total : 0.0}}}};
    });
    if (!answer) return send_not_found(res, "ai-webhook campaign");
    send_json(res, 200, *answer);
}

void trigger(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    auto phone = text_of(*body, "phone");
    if (phone.empty()) {
        send_json(res, 422, {{"success", false}, {"error", "phone is required"}});
        return;
    }
    // The phone is checked before the campaign lookup, so a body without a phone on an unknown id
    // gets 422, not 404.
    auto queued = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto id = path_text(req);
        auto* c = find(s, id);
        if (c == nullptr) return std::nullopt;
        ordered_json contact = {{"campaign_id", id},
                                {"phone", phone},
                                {"status", "queued"},
                                {"call_id", nullptr},
                                {"created_at", rfc3339(Clock::now())}};
        collection(s, kContacts).push_back(contact);
        return contact;
    });
    if (!queued) return send_not_found(res, "ai-webhook campaign");
    // 202 because the contact is only queued with a null call_id; the task_id is freshly random
    // and kept nowhere.
    send_json(res, 202,
              {{"success", true}, {"task_id", "task_" + random_token(6)}, {"data", *queued}});
}

} // namespace

void add_ai_webhook_routes(httplib::Server& server, App& app) {
    // Wraps each handler in authed and drops the Principal, passing app along.
    auto route = [&app](auto fn) {
        return authed(app,
                      [&app, fn](const auto& req, auto& res, const auto&) { fn(app, req, res); });
    };
    const std::string base = "/api/v1/ai-webhook/campaigns";
    // The single capture group matches one path segment, the campaign id the handlers read.
    const std::string one = base + "/([^/]+)";
    server.Get(base, route(list));
    server.Post(base, route(create));
    server.Get(one, route(view));
    server.Put(one, route(update));
    server.Delete(one, route(remove));
    server.Post(one + "/duplicate", route(duplicate));
    server.Get(one + "/contacts", route(contacts));
    server.Get(one + "/stats", route(stats));
    server.Post(one + "/trigger", route(trigger));
}

} // namespace quon::sandbox
