#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/record/record.hpp"

namespace quon::cmd::auth::sessions {

inline constexpr std::string_view kSessionsPath = "/api/v1/auth/cli/sessions";

// One CLI session as the backend lists it. Times stay absent when the
// answer has null, so --json can print null again.
struct Session {
    std::string id;
    std::optional<std::vector<std::string>> scopes; // absent stays null, as it came
    std::string cli_version;
    std::string user_agent;
    std::string ip_address;
    std::optional<pkg::record::Timestamp> created_at;
    std::optional<pkg::record::Timestamp> last_used_at;
    std::optional<pkg::record::Timestamp> expires_at;
    std::optional<pkg::record::Timestamp> revoked_at;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("id", &Session::id),
                          field("scopes", &Session::scopes),
                          field("cli_version", &Session::cli_version),
                          field("user_agent", &Session::user_agent),
                          field("ip_address", &Session::ip_address),
                          field("created_at", &Session::created_at),
                          field("last_used_at", &Session::last_used_at),
                          field("expires_at", &Session::expires_at),
                          field("revoked_at", &Session::revoked_at)};
    }
};

template <class T> struct SessionList {
    std::vector<T> sessions;

    static constexpr auto members() {
        return std::tuple{pkg::record::field("sessions", &SessionList::sessions)};
    }
};

// GET the session list, decoded into records of type T; fails with
// "list sessions: ...".
template <class T>
Result<std::vector<T>> FetchSessions(const Context& ctx, pkg::apiclient::Client& client) {
    nlohmann::json raw;
    QUON_TRY(wrap_error(client.DoJSON(ctx, "GET", kSessionsPath, nullptr, &raw), "list sessions"));
    auto list = QUON_TRY(wrap_error(pkg::record::decode_as<SessionList<T>>(raw), "list sessions"));
    return std::move(list.sessions);
}

// DELETE one session. The id is escaped as one path segment, so an id can
// never reach another endpoint.
Status DeleteSession(const Context& ctx, pkg::apiclient::Client& client, std::string_view id);

// The session an access token names: the first of its claims sid,
// session_id, jti that is a text (an empty text counts). Empty when the
// token carries no readable claims.
std::string SessionIDFromJWT(std::string_view access_token);

std::unique_ptr<cli::Command> NewCmdSessions(pkg::factory::Factory& f);

} // namespace quon::cmd::auth::sessions
