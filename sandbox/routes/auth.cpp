// The CLI token endpoint (authorization_code with PKCE, refresh_token with
// rotation) and the profile of the signed-in user.
#include <chrono>

#include "sandbox/infra/api.hpp"
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/infra/tokens.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::json;

// exchange_code rejects a code once more than five minutes have passed since its issued_at.
constexpr auto code_lifetime = std::chrono::minutes(5);

// error is the OAuth error code passed to send_error; description is its human-readable text.
struct GrantError {
    std::string error;
    std::string description;
};

using Grant = std::expected<nlohmann::ordered_json, GrantError>;

// A missing or non-string member reads as empty, which the callers then treat as absent.
std::string string_member(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// RFC 7636: 43 to 128 characters of the unreserved set.
bool valid_verifier(const std::string& v) {
    if (v.size() < 43 || v.size() > 128) return false;
    for (unsigned char c : v) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

Grant exchange_code(App& app, const json& body, const httplib::Request& req) {
    auto code = string_member(body, "code");
    auto verifier = string_member(body, "code_verifier");
    if (code.empty() || verifier.empty()) {
        return std::unexpected(
            GrantError{"invalid_request", "code and code_verifier are required"});
    }
    // The code lookup, spending it, opening the session and minting tokens all run inside this
    // single store.with call.
    return app.store.with([&](State& s) -> Grant {
        auto it = s.codes.find(code);
        // Unknown, already used and expired codes all get the same message.
        if (it == s.codes.end() || it->second.used ||
            Clock::now() - it->second.issued_at > code_lifetime) {
            return std::unexpected(GrantError{
                "invalid_grant", "authorization code is invalid, expired or already used"});
        }
        // A code is spent by its first exchange, also a failed one, so that a
        // stolen code cannot be tried against many verifiers.
        it->second.used = true;
        // S256 check: the base64url text of the verifier's SHA-256 must equal the stored
        // challenge; a malformed verifier fails with the same error, and the code is already spent
        // either way.
        if (!valid_verifier(verifier) ||
            !constant_time_equal(base64url_encode(sha256(verifier)), it->second.code_challenge)) {
            return std::unexpected(
                GrantError{"invalid_grant", "code_verifier does not match the code challenge"});
        }
        // A cli_version member in the body overrides the one stored with the code, even when it is
        // not a string and so reads as empty.
        auto cli_version = body.contains("cli_version") ? string_member(body, "cli_version")
                                                        : it->second.cli_version;
        const auto& session =
            open_session(s, it->second.session_id, it->second.scope, cli_version, req);
        return issue_tokens(app, s, session.id, it->second.scope, app.options.token_ttl);
    });
}

Grant rotate_refresh(App& app, const json& body) {
    auto refresh = string_member(body, "refresh_token");
    if (refresh.empty()) {
        return std::unexpected(GrantError{"invalid_request", "refresh_token is required"});
    }
    return app.store.with([&](State& s) -> Grant {
        auto it = s.refresh_tokens.find(refresh);
        if (it == s.refresh_tokens.end()) {
            return std::unexpected(GrantError{"invalid_grant", "refresh token is invalid"});
        }
        // The grant is copied before the erase so it stays usable; the old refresh token is gone
        // even when the session check below fails.
        auto grant = it->second;
        s.refresh_tokens.erase(it);
        auto session = s.sessions.find(grant.session_id);
        auto now = Clock::now();
        if (session == s.sessions.end() || session->second.revoked_at ||
            (session->second.expires_at && *session->second.expires_at <= now)) {
            return std::unexpected(GrantError{"invalid_grant", "session has been revoked"});
        }
        session->second.last_used_at = now;
        // The new tokens keep the original scope, and the session's earlier access tokens remain
        // in access_tokens.
        return issue_tokens(app, s, grant.session_id, grant.scope, app.options.token_ttl);
    });
}

void token_endpoint(App& app, const httplib::Request& req, httplib::Response& res) {
    auto body = json_object_body(req);
    if (!body) {
        send_error(res, 400, "invalid_request", "request body must be a JSON object");
        return;
    }
    auto grant_type = string_member(*body, "grant_type");
    // Both branches below that reach send_json or the error check assign result first.
    Grant result;
    if (grant_type == "authorization_code") {
        result = exchange_code(app, *body, req);
    } else if (grant_type == "refresh_token") {
        result = rotate_refresh(app, *body);
    } else {
        send_error(res, 400, "unsupported_grant_type",
                   "grant_type must be authorization_code or refresh_token");
        return;
    }
    // no-store is set on grant errors and on success, but not on the two 400 answers returned
    // above.
    res.set_header("Cache-Control", "no-store");
    if (!result) {
        send_error(res, 400, result.error().error, result.error().description);
        return;
    }
    send_json(res, 200, *result);
}

void profile(App& app, const httplib::Request&, httplib::Response& res, const Principal&) {
    // The user is copied out of the store, so the reply is built outside the with call.
    auto user = app.store.with([](State& s) { return s.user; });
    send_json(res, 200,
              {{"success", true},
               {"data",
                {{"email", user.email},
                 {"username", user.username},
                 {"user_id", user.id},
                 {"org_id", user.org_id},
                 {"role", user.role}}}});
}

} // namespace

void add_auth_routes(httplib::Server& server, App& app) {
    // The token endpoint is not wrapped in authed, since the code or refresh token in the body is
    // the credential.
    server.Post("/api/v1/auth/cli/token",
                [&app](const httplib::Request& req, httplib::Response& res) {
                    token_endpoint(app, req, res);
                });
    server.Get("/api/v1/auth/profile",
               authed(app, [&app](const auto& req, auto& res, const Principal& p) {
                   profile(app, req, res, p);
               }));
}

} // namespace quon::sandbox
