// The test-only control surface under /__sandbox/: fault rules, tokens
// without a browser, forced expiry, the request log and the consent hook.
// It needs no token; the server listens on 127.0.0.1 only.
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/faults.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/infra/tokens.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Req = httplib::Request;
using Res = httplib::Response;

// Lets tests steer the sandbox over HTTP. They can append or clear fault rules, mint tokens
// without the browser flow, mark every access token expired, read or clear the request log, and
// set a one-shot state override for the next consent answer. Each handler changes State only
// inside app.store.with, and the POST handlers other than fault clearing first require a JSON
// content type. ok() is the shared bare success reply.
void ok(Res& res) {
    send_json(res, 200, {{"ok", true}});
}

// Browsers cannot send a cross-site JSON POST without a preflight that we
// never answer, so web pages open in the demo's browser cannot drive this.
bool json_request(const Req& req, Res& res) {
    // A prefix test, so "application/json; charset=utf-8" passes as well.
    if (req.get_header_value("Content-Type").starts_with("application/json")) return true;
    send_error(res, 415, "invalid_request", "control requests must be application/json");
    return false;
}

std::optional<json> body_or_empty(const Req& req, Res& res) {
    // An empty body counts as {} so callers fall back to their defaults. A body that is present
    // but is not a JSON object gets a 400 and an empty result, which tells the caller to stop.
    if (req.body.empty()) return json::object();
    auto body = json_object_body(req);
    if (!body) send_error(res, 400, "invalid_request", "body must be a JSON object");
    return body;
}

void add_faults(App& app, const Req& req, Res& res) {
    if (!json_request(req, res)) return;
    // Parsed without exceptions; rejecting a malformed body is left to parse_faults.
    auto value = json::parse(req.body, nullptr, false);
    auto rules = parse_faults(value);
    if (!rules) {
        send_error(res, 400, "invalid_request", rules.error().message());
        return;
    }
    auto count = app.store.with([&](State& s) {
        // New rules go after the existing ones, and the reply reports the total count afterwards.
        s.faults.insert(s.faults.end(), rules->begin(), rules->end());
        return s.faults.size();
    });
    send_json(res, 200, {{"ok", true}, {"faults", count}});
}

void mint_tokens(App& app, const Req& req, Res& res) {
    if (!json_request(req, res)) return;
    auto body = body_or_empty(req, res);
    if (!body) return;
    int ttl = app.options.token_ttl;
    std::string scope(default_scope);
    try {
        // value() throws when a field is present with the wrong type, such as "ttl":"60", and that
        // becomes a 400 carrying the library's message.
        ttl = body->value("ttl", ttl);
        scope = body->value("scope", scope);
    } catch (const json::exception& e) {
        send_error(res, 400, "invalid_request", e.what());
        return;
    }
    // A ttl of 0 is accepted; only negative values are refused.
    if (ttl < 0) {
        send_error(res, 400, "invalid_request", "ttl must not be negative");
        return;
    }
    auto tokens = app.store.with([&](State& s) {
        // Each mint opens a new session with a fresh random id before issuing tokens for it.
        const auto& session = open_session(s, random_uuid(), scope, "sandbox", req);
        return issue_tokens(app, s, session.id, scope, ttl);
    });
    send_json(res, 200, tokens);
}

void expire_all(App& app, const Req& req, Res& res) {
    if (!json_request(req, res)) return;
    app.store.with([](State& s) {
        // Only the flag changes; the grants stay in the map.
        for (auto& [jti, grant] : s.access_tokens)
            grant.forced_expired = true;
    });
    ok(res);
}

void list_requests(App& app, const Req&, Res& res) {
    auto items = app.store.with([](State& s) {
        auto out = ordered_json::array();
        for (const auto& r : s.requests) {
            out.push_back(
                {{"method", r.method},
                 {"path", r.target},
                 {"headers", r.header_names},
                 {"authorization",
                  {{"present", r.authorization},
                   {"token_id", r.token_id ? ordered_json(*r.token_id) : ordered_json(nullptr)}}}});
        }
        return out;
    });
    send_json(res, 200, {{"requests", std::move(items)}});
}

void set_consent(App& app, const Req& req, Res& res) {
    if (!json_request(req, res)) return;
    auto body = body_or_empty(req, res);
    if (!body) return;
    auto it = body->find("state_override");
    if (it == body->end() || !it->is_string()) {
        send_error(res, 400, "invalid_request", "state_override must be a text");
        return;
    }
    // Held until the next approve or deny reads it and clears it.
    app.store.with([&](State& s) { s.next_state_override = it->get<std::string>(); });
    ok(res);
}

} // namespace

// The GET and both DELETE routes take no body, so they skip the content-type check.
void add_control_routes(httplib::Server& server, App& app) {
    server.Post("/__sandbox/faults", [&app](const Req& q, Res& r) { add_faults(app, q, r); });
    server.Delete("/__sandbox/faults", [&app](const Req&, Res& r) {
        app.store.with([](State& s) { s.faults.clear(); });
        ok(r);
    });
    server.Post("/__sandbox/tokens", [&app](const Req& q, Res& r) { mint_tokens(app, q, r); });
    server.Post("/__sandbox/expire", [&app](const Req& q, Res& r) { expire_all(app, q, r); });
    server.Get("/__sandbox/requests", [&app](const Req& q, Res& r) { list_requests(app, q, r); });
    server.Delete("/__sandbox/requests", [&app](const Req&, Res& r) {
        app.store.with([](State& s) { s.requests.clear(); });
        ok(r);
    });
    server.Post("/__sandbox/consent", [&app](const Req& q, Res& r) { set_consent(app, q, r); });
}

} // namespace quon::sandbox
