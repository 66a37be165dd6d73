/*
 * Builds the `auth sessions` command group and two helpers it relies on. DeleteSession issues a
 * DELETE for one session, with the id percent-escaped into a single path segment under
 * kSessionsPath. SessionIDFromJWT reads a session id out of an access token's claims. The list
 * subcommand receives that reader as a callable.
 */
#include "cmd/auth/sessions/sessions.hpp"

#include "cmd/auth/authutil.hpp"
#include "cmd/auth/sessions/list.hpp"
#include "cmd/auth/sessions/revoke.hpp"
#include "cmd/auth/sessions/revokeall.hpp"

namespace quon::cmd::auth::sessions {

namespace {

// The set that escapeSegment keeps literal; every other byte, including '.', '/' and each byte of
// a multi-byte UTF-8 character, is escaped.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '~';
}

// Percent-escapes everything but letters, digits, "-", "_" and "~"; dots are
// escaped too, so "." and ".." stay names rather than path steps.
std::string escapeSegment(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (unreserved(c))
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

} // namespace

Status DeleteSession(const Context& ctx, pkg::apiclient::Client& client, std::string_view id) {
    std::string path = fmt::format("{}/{}", kSessionsPath, escapeSegment(id));
    return client.DoJSON(ctx, "DELETE", path, nullptr, nullptr);
}

std::string SessionIDFromJWT(std::string_view access_token) {
    auto claims = JWTClaims(access_token);
    if (!claims) return {};
    // Names are tried in this order and the first string value wins, so a non-string "sid" is
    // skipped rather than treated as an error.
    for (const char* name : {"sid", "session_id", "jti"}) {
        auto it = claims->find(name);
        if (it != claims->end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::unique_ptr<cli::Command> NewCmdSessions(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("sessions <command>", "List and revoke your CLI sessions");
    // The list command gets SessionIDFromJWT as a callable instead of calling it itself.
    cmd->add(NewCmdList(f, SessionIDFromJWT));
    cmd->add(NewCmdRevoke(f));
    cmd->add(NewCmdRevokeAll(f));
    return cmd;
}

} // namespace quon::cmd::auth::sessions
