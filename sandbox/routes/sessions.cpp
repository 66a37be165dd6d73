// CLI sessions of the account: list and revoke.
#include <algorithm>

#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// A missing time becomes JSON null instead of being left out, so every session object carries the
// same keys.
ordered_json time_or_null(const std::optional<TimePoint>& t) {
    return t ? ordered_json(rfc3339(*t)) : ordered_json(nullptr);
}

ordered_json to_json(const Session& s) {
    return {{"id", s.id},
            {"scopes", s.scopes},
            {"cli_version", s.cli_version},
            {"user_agent", s.user_agent},
            {"ip_address", s.ip_address},
            {"created_at", rfc3339(s.created_at)},
            {"last_used_at", time_or_null(s.last_used_at)},
            {"expires_at", time_or_null(s.expires_at)},
            {"revoked_at", time_or_null(s.revoked_at)}};
}

// Sessions are copied out inside store.with, then sorted and turned into JSON outside that call.
void list(App& app, const httplib::Request&, httplib::Response& res, const Principal&) {
    auto sessions = app.store.with([](State& s) {
        std::vector<Session> out;
        for (const auto& [id, session] : s.sessions)
            out.push_back(session);
        return out;
    });
    // Newest first by created_at; ranges::sort is not stable, so sessions with equal created_at
    // come in no fixed order.
    std::ranges::sort(sessions, std::greater{}, &Session::created_at);
    auto items = ordered_json::array();
    for (const auto& s : sessions)
        items.push_back(to_json(s));
    send_json(res, 200, {{"sessions", std::move(items)}});
}

void revoke(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    // The id captured by the route's ([^/]+) group.
    auto id = req.matches[1].str();
    bool found = app.store.with([&](State& s) {
        auto it = s.sessions.find(id);
        if (it == s.sessions.end()) return false;
        // Revoking an already revoked session keeps its first revoked_at and still answers 200.
        if (!it->second.revoked_at) it->second.revoked_at = Clock::now();
        // Every refresh token tied to this session is dropped in the same store.with call as the
        // revocation, even when the session was already revoked.
        std::erase_if(s.refresh_tokens, [&](const auto& kv) { return kv.second.session_id == id; });
        return true;
    });
    if (!found) {
        send_error(res, 404, "not_found", "session not found");
        return;
    }
    send_json(res, 200, {{"success", true}, {"message", "session revoked"}});
}

} // namespace

void add_session_routes(httplib::Server& server, App& app) {
    server.Get(
        "/api/v1/auth/cli/sessions",
        authed(app, [&app](const auto& req, auto& res, const auto& p) { list(app, req, res, p); }));
    server.Delete(R"(/api/v1/auth/cli/sessions/([^/]+))",
                  authed(app, [&app](const auto& req, auto& res, const auto& p) {
                      revoke(app, req, res, p);
                  }));
}

} // namespace quon::sandbox
