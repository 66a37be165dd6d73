// Campaigns over the seeded `campaigns` collection: list and detail, create
// and update, the run-state actions and delete. Changes live as long as the
// sandbox runs.
#include <algorithm>

#include <fmt/format.h>

#include "sandbox/data/campaign_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// These are the default and maximum page sizes for the campaign list.
constexpr std::int64_t default_limit = 50;
constexpr std::int64_t max_limit = 100;

// An empty filter or "all" lets everything through.
bool passes(const ordered_json& c, const char* key, const std::string& filter) {
    // A record without the member reads as "", which only an empty filter lets through, and an
    // empty filter already passes.
    return filter.empty() || filter == "all" || c.value(key, "") == filter;
}

// Filters by status, type and a case-insensitive name substring, then sorts by id, newest first,
// before paging. An empty search matches every name, because find("") returns 0.
void list(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    const auto page = page_request(req, default_limit, max_limit);
    auto status = query_text(req, "status");
    auto type = query_text(req, "type");
    auto search = ascii_lower(query_text(req, "search"));

    // Only matching records leave the store callback; sorting and paging happen after it.
    auto matching = app.store.with([&](State& s) {
        std::vector<ordered_json> out;
        for (const auto& c : collection(s, "campaigns")) {
            if (passes(c, "status", status) && passes(c, "type", type) &&
                ascii_lower(c.value("name", "")).find(search) != std::string::npos) {
                out.push_back(c);
            }
        }
        return out;
    });
    std::ranges::sort(matching, std::greater{},
                      [](const ordered_json& c) { return c.value("id", std::int64_t{0}); });

    // total counts every match. limit and offset sit at the top level, beside data rather than
    // inside it.
    send_json(res, 200,
              {{"success", true},
               {"data", {{"campaigns", page_of(matching, page)}, {"total", matching.size()}}},
               {"limit", page.limit},
               {"offset", page.offset}});
}

void view(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto found = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto id = path_int(req);
        auto* c = id ? find_campaign(s, *id) : nullptr;
        if (c == nullptr) return std::nullopt;
        return *c;
    });
    if (!found) return send_not_found(res, "campaign");
    send_json(res, 200, {{"success", true}, {"data", *found}});
}

// The comparison is on JSON values, so a missing type (null) or a non-string type fails.
bool valid_type(const ordered_json& type) {
    return type == "promotion" || type == "transactional" || type == "operator";
}

// Members the server keeps for itself, whatever a body says.
bool server_owned(const std::string& key) {
    // These members are always skipped when a body is copied in, including every key that starts
    // with total_.
    return key == "id" || key == "created_at" || key == "updated_at" || key == "started_at" ||
           key == "completed_at" || key.starts_with("total_") || key == "answered_calls" ||
           key == "failed_calls";
}

void create(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto body = ordered_object_body(req);
    if (!body) return send_failure(res, 400, "request body must be a JSON object");
    // name must be a non-empty string. Any other JSON type is rejected with 400.
    auto name = body->value("name", ordered_json());
    if (!name.is_string() || name.get<std::string>().empty())
        return send_failure(res, 400, "name is required");
    if (!valid_type(body->value("type", ordered_json())))
        return send_failure(res, 400, "type must be promotion, transactional or operator");

    // One timestamp serves created_at, updated_at and, when set, started_at.
    auto now = rfc3339(Clock::now());
    auto created = app.store.with([&](State& s) {
        auto& all = collection(s, "campaigns");
        // The new id is one above the highest existing id, so ids stay distinct even after deletes
        // leave gaps. Existing ids 3 and 7 give 8; an empty collection gives 1.
        std::int64_t id = 0;
        for (const auto& c : all)
            id = std::max(id, c.value("id", std::int64_t{0}));
        ordered_json c = {{"id", id + 1},
                          {"name", name},
                          {"type", (*body)["type"]},
                          {"status", "active"},
                          {"database_id", 0},
                          {"max_attempts", 3},
                          {"calls_per_second", 1},
                          {"max_concurrent_calls", 10},
                          {"record_calls", false},
                          {"detect_robots", false},
                          {"total_calls", 0},
                          {"answered_calls", 0},
                          {"failed_calls", 0},
                          {"total_contacts", 0},
                          {"created_at", now},
                          {"updated_at", now}};
        // Body members replace the defaults above, except the server-owned ones. A body can
        // therefore set status, for example to paused, in place of active.
        for (auto it = body->begin(); it != body->end(); ++it)
            if (!server_owned(it.key())) c[it.key()] = it.value();
        // started_at is set only when the resulting status is active.
        if (c["status"] == "active") c["started_at"] = now;
        all.push_back(c);
        return c;
    });
    send_json(res, 201, {{"success", true}, {"data", created}, {"message", "Campaign created"}});
}

void update(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto body = ordered_object_body(req);
    if (!body) return send_failure(res, 400, "request body must be a JSON object");
    // The type is checked before the store is touched, so a bad type answers 400 even for an
    // unknown id.
    if (body->contains("type") && !valid_type((*body)["type"]))
        return send_failure(res, 400, "type must be promotion, transactional or operator");
    auto updated = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto id = path_int(req);
        auto* c = id ? find_campaign(s, *id) : nullptr;
        if (c == nullptr) return std::nullopt;
        // Every member other than the server-owned ones and status is written, and keys the record
        // lacked are added as given.
        for (auto it = body->begin(); it != body->end(); ++it) {
            // The status changes only through the run-state actions.
            if (server_owned(it.key()) || it.key() == "status") continue;
            // operator[] creates the member when it is missing, so update works the same for new
            // and existing keys.
            auto& slot = (*c)[it.key()];
            // Working hours change member by member, as the backend merges them.
            if (it.key() == "working_hours" && slot.is_object() && it.value().is_object())
                slot.update(it.value());
            else
                slot = it.value();
        }
        (*c)["updated_at"] = rfc3339(Clock::now());
        return *c;
    });
    if (!updated) return send_not_found(res, "campaign");
    send_json(res, 200, {{"success", true}, {"data", *updated}, {"message", "Campaign updated"}});
}

// One run-state action: the statuses it may start from and the one it
// leaves behind.
struct Transition {
    // verb names both the route suffix and the action in the 409 message, and from lists the
    // statuses the action may start from.
    const char* verb;
    std::vector<std::string> from;
    const char* to;
    const char* message;
};

const std::vector<Transition>& transitions() {
    // This is a function-local static, built once. The route handlers keep references to its
    // elements, which live until the program ends. Each action also accepts its own target status,
    // so repeating start, pause, resume or stop on a campaign already in that state succeeds.
    static const std::vector<Transition> all{
        {"start", {"created", "active", "paused", "stopped"}, "active", "Campaign started"},
        {"pause", {"active", "paused"}, "paused", "Campaign paused"},
        {"resume", {"paused", "active"}, "active", "Campaign resumed"},
        {"stop", {"created", "active", "paused", "stopped"}, "stopped", "Campaign stopped"},
    };
    return all;
}

void act(App& app, const Transition& t, const httplib::Request& req, httplib::Response& res) {
    struct Outcome {
        // The defaults describe the not-found case, so an early return sends 404.
        int status = 404;
        std::string error = "campaign not found";
        ordered_json data;
    };
    auto outcome = app.store.with([&](State& s) {
        Outcome out;
        auto id = path_int(req);
        auto* c = id ? find_campaign(s, *id) : nullptr;
        if (c == nullptr) return out;
        const auto status = c->value("status", "");
        // A status outside from answers 409, for example "cannot pause a campaign that is
        // stopped". A missing status reads as "", which no from list contains.
        if (std::ranges::find(t.from, status) == t.from.end()) {
            out.status = 409;
            out.error = fmt::format("cannot {} a campaign that is {}", t.verb, status);
            return out;
        }
        const auto now = rfc3339(Clock::now());
        (*c)["status"] = t.to;
        (*c)["updated_at"] = now;
        // started_at is set only on the first move to active, so a later resume keeps the original
        // start time.
        if (std::string_view(t.to) == "active" && !c->contains("started_at"))
            (*c)["started_at"] = now;
        out.status = 200;
        out.data = {{"id", *id}, {"status", t.to}};
        return out;
    });
    if (outcome.status != 200) return send_failure(res, outcome.status, outcome.error);
    send_json(res, 200, {{"success", true}, {"data", outcome.data}, {"message", t.message}});
}

void destroy(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto status = app.store.with([&](State& s) -> std::optional<std::string> {
        auto id = path_int(req);
        auto* c = id ? find_campaign(s, *id) : nullptr;
        if (c == nullptr) return std::nullopt;
        auto current = c->value("status", "");
        // An active campaign is returned without being erased, and the caller answers with an
        // error.
        if (current == "active") return current;
        auto& all = collection(s, "campaigns");
        // Erases by the index given by c's distance from the collection's first element.
        all.erase(all.begin() + (c - &all[0]));
        return current;
    });
    if (!status) return send_not_found(res, "campaign");
    // The backend's own answer for a running campaign: a bare 500.
    if (*status == "active") return send_failure(res, 500, "cannot delete active campaign");
    send_json(res, 200, {{"success", true}, {"message", "Campaign deleted"}});
}

// Wraps a handler that takes (app, req, res, principal) in authed and passes the principal along;
// every handler in this file ignores it.
template <class F> httplib::Server::Handler handle(App& app, F f) {
    return authed(app,
                  [&app, f](const auto& req, auto& res, const auto& p) { f(app, req, res, p); });
}

} // namespace

void add_campaign_routes(httplib::Server& server, App& app) {
    constexpr const char* one = R"(/api/v1/campaigns/(-?\d+))";
    server.Get("/api/v1/campaigns", handle(app, list));
    server.Post("/api/v1/campaigns", handle(app, create));
    server.Get(one, handle(app, view));
    server.Put(one, handle(app, update));
    server.Delete(one, handle(app, destroy));
    // Registers one POST route per transition, such as /api/v1/campaigns/5/pause. t is captured by
    // reference into the static vector.
    for (const auto& t : transitions()) {
        server.Post(fmt::format(R"(/api/v1/campaigns/(-?\d+)/{})", t.verb),
                    authed(app, [&app, &t](const auto& req, auto& res, const auto&) {
                        act(app, t, req, res);
                    }));
    }
}

} // namespace quon::sandbox
