// Email templates, one-off email and SMS sends, and the SMS history and
// click postbacks of campaigns and calls.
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

// The only template fields a body may set; id and the timestamps are set here and cannot be
// replaced through apply_fields.
constexpr const char* kTemplateFields[] = {"name", "subject", "body_html", "body_text"};

// Linear search on the text of id; the pointer goes into the collection and is only used while
// inside store.with.
ordered_json* find_template(State& s, const std::string& id) {
    for (auto& t : collection(s, "email_templates")) {
        if (text_of(t, "id") == id) return &t;
    }
    return nullptr;
}

void list_templates(App& app, const httplib::Request& req, httplib::Response& res) {
    // limit defaults to 50 and is clamped to 1..100, e.g. limit=0 gives 1 and limit=500 gives 100;
    // there is no offset, so only the first entries are reachable.
    auto limit = std::clamp<std::int64_t>(query_int(req, "limit", 50), 1, 100);
    auto page = app.store.with([&](State& s) {
        auto out = ordered_json::array();
        for (const auto& t : collection(s, "email_templates")) {
            // Stops once limit entries are copied, while total still reports the whole collection,
            // so a client can tell the list was cut short.
            if (static_cast<std::int64_t>(out.size()) == limit) break;
            out.push_back(t);
        }
        return ordered_json{{"success", true},
                            {"data", std::move(out)},
                            {"total", collection(s, "email_templates").size()}};
    });
    send_json(res, 200, page);
}

void view_template(App& app, const httplib::Request& req, httplib::Response& res) {
    auto found = app.store.with([&](State& s) -> std::optional<ordered_json> {
        // The template is copied out inside store.with, so its pointer is not used after the store
        // is left.
        if (auto* t = find_template(s, path_text(req))) return *t;
        return std::nullopt;
    });
    if (!found) return send_not_found(res, "template");
    send_json(res, 200, {{"success", true}, {"data", *found}});
}

// Copies the known text fields of the body; anything else is refused.
bool apply_fields(ordered_json& target, const ordered_json& body, httplib::Response& res) {
    // Fields absent from the body are skipped, so a partial body changes only what it names. The
    // first non-text field writes the 400 answer itself and stops; fields copied before it stay in
    // target, which is why the update works on a copy.
    for (const auto& field : kTemplateFields) {
        auto it = body.find(field);
        if (it == body.end()) continue;
        if (!it->is_string()) {
            send_json(res, 400,
                      {{"success", false}, {"error", fmt::format("{} must be a text", field)}});
            return false;
        }
        target[field] = *it;
    }
    return true;
}

void create_template(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    // name and subject must be non-empty text; body_html and body_text are optional.
    if (text_of(*body, "name").empty() || text_of(*body, "subject").empty()) {
        send_json(res, 422, {{"success", false}, {"error", "name and subject are required"}});
        return;
    }
    auto now = rfc3339(Clock::now());
    // The id is set first, so it leads the ordered output; it is "tpl_" followed by
    // random_token(6).
    ordered_json t = {{"id", "tpl_" + random_token(6)}};
    // When a field is not text, apply_fields has already answered 400 and nothing is stored.
    if (!apply_fields(t, *body, res)) return;
    t["created_at"] = now;
    t["updated_at"] = now;
    // Only the finished, validated template is added, in a single store.with call.
    app.store.with([&](State& s) { collection(s, "email_templates").push_back(t); });
    send_json(res, 201, {{"success", true}, {"data", t}});
}

void update_template(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    std::optional<ordered_json> updated;
    // The lambda returns false only when apply_fields has already written a 400; true covers both
    // a done update and an unknown id, which updated tells apart.
    bool ok = app.store.with([&](State& s) {
        auto* t = find_template(s, path_text(req));
        if (t == nullptr) return true;
        // Edits a copy so that a field rejected halfway leaves the stored template as it was; the
        // copy replaces it only after every field passed.
        ordered_json copy = *t;
        if (!apply_fields(copy, *body, res)) return false;
        copy["updated_at"] = rfc3339(Clock::now());
        *t = copy;
        updated = std::move(copy);
        return true;
    });
    if (!ok) return;
    if (!updated) return send_not_found(res, "template");
    send_json(res, 200, {{"success", true}, {"data", *updated}});
}

void delete_template(App& app, const httplib::Request& req, httplib::Response& res) {
    // Erases only the first entry whose id matches and returns at once, since erase invalidates
    // the loop's iterator.
    bool removed = app.store.with([&](State& s) {
        auto& list = collection(s, "email_templates");
        auto id = path_text(req);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (text_of(*it, "id") == id) {
                list.erase(it);
                return true;
            }
        }
        return false;
    });
    if (!removed) return send_not_found(res, "template");
    // Success answers 204 with no body.
    res.status = 204;
}

// A send is recorded like the backend's outbox: queued, with its content.
void send_email(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    auto template_id = text_of(*body, "template_id");
    auto result = app.store.with([&](State& s) -> std::optional<ordered_json> {
        // The send id is one more than the current number of sends, e.g. 4 when three are stored;
        // contact_id is the path text as given.
        ordered_json sent = {{"id", collection(s, "email_sends").size() + 1},
                             {"contact_id", path_text(req)},
                             {"status", "queued"},
                             {"created_at", rfc3339(Clock::now())}};
        // An unknown template_id stops before anything is recorded and leads to a 404; a known
        // template supplies the subject.
        if (!template_id.empty()) {
            auto* t = find_template(s, template_id);
            if (t == nullptr) return std::nullopt;
            sent["template_id"] = template_id;
            sent["subject"] = text_of(*t, "subject");
        }
        // Non-empty text in the body overrides the template's subject and adds the bodies; empty
        // strings are ignored.
        for (const auto& field : {"subject", "body_html", "body_text"}) {
            if (auto v = text_of(*body, field); !v.empty()) sent[field] = v;
        }
        collection(s, "email_sends").push_back(sent);
        return sent;
    });
    if (!result) return send_not_found(res, "template");
    // A subject alone does not count: the send needs a template or at least one of the two bodies.
    if (!result->contains("body_html") && !result->contains("body_text") &&
        !result->contains("template_id")) {
        send_json(res, 422, {{"success", false}, {"error", "template_id or a body is required"}});
        return;
    }
    send_json(res, 202, {{"success", true}, {"message", "email queued"}, {"data", *result}});
}

void send_sms(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = object_body(req, res);
    if (!body) return;
    auto message = text_of(*body, "message");
    auto template_name = text_of(*body, "template");
    // Either text is enough; when both are given the template wins below.
    if (message.empty() && template_name.empty()) {
        send_json(res, 422, {{"success", false}, {"error", "message or template is required"}});
        return;
    }
    // With template "reminder" the stored message is "template:reminder", whatever message text
    // was sent.
    auto sent = app.store.with([&](State& s) {
        auto& list = collection(s, "sms_messages");
        // The new id is one above the highest stored id, e.g. ids 1, 2 and 7 give 8 and an empty
        // list gives 1, so gaps in the ids never cause a repeat.
        std::int64_t id = 0;
        for (const auto& m : list)
            id = std::max(id, int_of(m, "id"));
        // A named template wins over raw text, as on the backend.
        ordered_json m = {
            {"id", id + 1},
            {"campaign_id", nullptr},
            {"call_id", nullptr},
            {"contact_id", path_text(req)},
            {"message", template_name.empty() ? message : "template:" + template_name},
            {"status", "queued"},
            {"sent_at", rfc3339(Clock::now())}};
        list.push_back(m);
        return m;
    });
    send_json(res, 202, {{"success", true}, {"message", "sms queued"}, {"data", sent}});
}

// The entries of a collection whose `key` equals the path's integer.
void list_where(App& app, const httplib::Request& req, httplib::Response& res,
                const std::string& name, const char* key) {
    // When path_int yields nothing, no entry matches and the answer is an empty list; an unknown
    // campaign or call is likewise an empty list rather than a 404.
    auto id = path_int(req);
    auto out = app.store.with([&](State& s) {
        auto list = ordered_json::array();
        for (const auto& e : collection(s, name)) {
            if (id && int_of(e, key) == *id) list.push_back(e);
        }
        return list;
    });
    // total is the number of matches, equal to the data length, since there is no paging.
    auto total = out.size();
    send_json(res, 200, {{"success", true}, {"data", std::move(out)}, {"total", total}});
}

} // namespace

void add_messaging_routes(httplib::Server& server, App& app) {
    // Adapts a handler taking (App&, request, response) to authed, whose third argument these
    // handlers ignore; fn is captured by value, so each route keeps its own copy.
    auto route = [&app](auto fn) {
        return authed(app,
                      [&app, fn](const auto& req, auto& res, const auto&) { fn(app, req, res); });
    };
    server.Get("/api/v1/email-templates", route(list_templates));
    server.Post("/api/v1/email-templates", route(create_template));
    server.Get(R"(/api/v1/email-templates/([^/]+))", route(view_template));
    server.Put(R"(/api/v1/email-templates/([^/]+))", route(update_template));
    server.Delete(R"(/api/v1/email-templates/([^/]+))", route(delete_template));
    server.Post(R"(/api/v1/operator/contacts/([^/]+)/send-email)", route(send_email));
    server.Post(R"(/api/v1/operator/contacts/([^/]+)/send-sms)", route(send_sms));
    // The id group allows an optional minus sign and digits only, so path_int can read it; any
    // other segment does not reach these handlers.
    server.Get(R"(/api/v1/campaigns/(-?\d+)/sms)", route([](App& a, const auto& req, auto& res) {
                   list_where(a, req, res, "sms_messages", "campaign_id");
               }));
    server.Get(R"(/api/v1/campaigns/(-?\d+)/clicks)", route([](App& a, const auto& req, auto& res) {
                   list_where(a, req, res, "sms_clicks", "campaign_id");
               }));
    server.Get(R"(/api/v1/calls/(-?\d+)/sms)", route([](App& a, const auto& req, auto& res) {
                   list_where(a, req, res, "sms_messages", "call_id");
               }));
}

} // namespace quon::sandbox
