#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

// The ten scopes a default login asks for, separated by blanks.
extern const std::string_view default_scope;

// Mints an access token (a JWT naming the session) and a new refresh token
// for the session, and answers in the token endpoint's shape.
nlohmann::ordered_json issue_tokens(App& app, State& state, const std::string& session_id,
                                    const std::string& scope, int ttl_seconds);

// Opens a CLI session for the demo user as a login does.
Session& open_session(State& state, const std::string& id, const std::string& scope,
                      const std::string& cli_version, const httplib::Request& req);

struct Principal {
    std::string session_id;
    std::string token_id;
};

// Checks a bearer token: signature, expiry, not force-expired, session not
// revoked. On success records the use on the session.
std::optional<Principal> authenticate(App& app, State& state, std::string_view token);

// The token of an "Authorization: Bearer ..." header, empty when there is none.
std::string bearer_token(const httplib::Request& req);

} // namespace quon::sandbox
