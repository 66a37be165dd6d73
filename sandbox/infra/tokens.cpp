/*
 * Issues, records and checks the sandbox's CLI credentials, all inside the State the caller passes
 * in. open_session stores a Session under its id, and issue_tokens mints a signed access token
 * plus a refresh token bound to that session id. authenticate accepts a token only while its jti
 * is still recorded in state.access_tokens and the session it names is neither revoked nor
 * expired. These functions take no lock of their own; callers in this document reach them from
 * inside app.store.with.
 */
#include "sandbox/infra/tokens.hpp"

#include <sstream>

#include "sandbox/infra/crypto.hpp"

namespace quon::sandbox {

// Ten blank-separated words; open_session turns such a string into Session::scopes through
// split_words.
const std::string_view default_scope =
    "campaigns:read campaigns:write calls:read calls:trigger contacts:read contacts:write "
    "flows:read flows:trigger webhooks:trigger stats:read";

namespace {

// open_session sets expires_at this far ahead; authenticate and the refresh grant both reject a
// session once expires_at is reached.
constexpr auto session_lifetime = std::chrono::days(30);

// Stream extraction splits on any run of whitespace, so an empty or all-blank text gives an empty
// vector; duplicate words are kept.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

nlohmann::ordered_json issue_tokens(App& app, State& state, const std::string& session_id,
                                    const std::string& scope, int ttl_seconds) {
    auto now = Clock::now();
    auto jti = random_uuid();
    const auto& user = state.user;
    // exp is iat plus ttl_seconds, so a ttl of 0 yields a token that authenticate's "exp <= now"
    // check already rejects.
    nlohmann::ordered_json claims = {
        {"sid", session_id},
        {"email", user.email},
        {"user_id", user.id},
        {"org_id", user.org_id},
        {"role", user.role},
        {"scope", scope},
        {"exp", unix_seconds(now) + ttl_seconds},
        {"iat", unix_seconds(now)},
        {"jti", jti},
    };
    // The jti is the only link from a signed token back to its grant, so a token stops working
    // once this entry is removed or marked forced_expired, even before exp.
    state.access_tokens[jti] = AccessGrant{session_id};
    // Each call adds a refresh token without removing older ones; rotate_refresh erases the spent
    // token itself before calling here.
    auto refresh = random_token(32);
    state.refresh_tokens[refresh] = RefreshGrant{session_id, scope};
    return {{"access_token", app.signer.sign(claims)},
            {"token_type", "Bearer"},
            {"expires_in", ttl_seconds},
            {"refresh_token", refresh},
            {"scope", scope}};
}

Session& open_session(State& state, const std::string& id, const std::string& scope,
                      const std::string& cli_version, const httplib::Request& req) {
    auto now = Clock::now();
    Session s;
    s.id = id;
    s.scopes = split_words(scope);
    s.cli_version = cli_version;
    s.user_agent = req.get_header_value("User-Agent");
    s.ip_address = req.remote_addr;
    s.created_at = now;
    s.last_used_at = now;
    s.expires_at = now + session_lifetime;
    // insert_or_assign replaces every field of an existing session with the same id; the returned
    // reference stays valid until that entry is erased.
    return state.sessions.insert_or_assign(id, std::move(s)).first->second;
}

std::optional<Principal> authenticate(App& app, State& state, std::string_view token) {
    auto claims = app.signer.verify(token);
    if (!claims) return std::nullopt;
    auto jti = claims->value("jti", "");
    auto grant = state.access_tokens.find(jti);
    // Checks run in order: signature, recorded grant, exp, then session; any failure gives nullopt
    // without saying which one failed.
    if (grant == state.access_tokens.end() || grant->second.forced_expired) return std::nullopt;
    auto now = Clock::now();
    // A token with no exp claim reads as 0 and so counts as expired.
    if (claims->value("exp", std::int64_t{0}) <= unix_seconds(now)) return std::nullopt;
    auto session = state.sessions.find(grant->second.session_id);
    if (session == state.sessions.end() || session->second.revoked_at) return std::nullopt;
    if (session->second.expires_at && *session->second.expires_at <= now) return std::nullopt;
    // Only a token that passed every check updates last_used_at.
    session->second.last_used_at = now;
    return Principal{session->first, jti};
}

std::string bearer_token(const httplib::Request& req) {
    auto header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The prefix match is case-sensitive, so "bearer x" or "Basic x" gives empty, as does a header
    // of just "Bearer " or anything shorter.
    if (header.size() <= prefix.size() || !header.starts_with(prefix)) return {};
    return header.substr(prefix.size());
}

} // namespace quon::sandbox
