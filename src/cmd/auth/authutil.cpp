/*
 * Helpers for the auth commands that need no network: reading a token's claims, wording the time
 * left until an expiry, and picking the host from a flag or the configuration.
 */
#include "cmd/auth/authutil.hpp"

#include <array>
#include <cstdint>

#include "base/base64url.hpp"
#include "cli/flags.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::auth {

std::optional<nlohmann::json> JWTClaims(std::string_view token) {
    auto first_dot = token.find('.');
    if (first_dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(first_dot + 1);
    // Cutting at the next dot drops the signature. With only one dot, find gives npos and the
    // whole tail stays the payload.
    payload = payload.substr(0, payload.find('.'));
    auto bytes = base64url_decode(payload, Padding::none);
    if (!bytes) bytes = base64url_decode(payload, Padding::required);
    if (!bytes) return std::nullopt;
    auto claims = pkg::jsonio::parse_json(*bytes);
    if (!claims || !claims->is_object()) return std::nullopt;
    return std::move(*claims);
}

std::string FormatTimeLeft(std::chrono::system_clock::time_point expires,
                           std::chrono::system_clock::time_point now) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    auto left = std::chrono::duration_cast<nanoseconds>(expires - now);
    // Halves round away from zero.
    auto whole = std::chrono::duration_cast<seconds>(left);
    // duration_cast truncates toward zero, so rest keeps the sign of left: 89.5s gives whole 89s
    // and rest 0.5s, which rounds to 90s; -1.6s gives -1s and -0.6s, which becomes -2s.
    auto rest = left - whole;
    if (rest >= std::chrono::milliseconds(500)) whole += seconds(1);
    if (rest <= -std::chrono::milliseconds(500)) whole -= seconds(1);
    return cli::format_duration(whole);
}

Result<std::string> ChooseHost(pkg::factory::Factory& f, const std::string& flag_host) {
    pkg::config::Config* cfg = QUON_TRY(f.Config());
    return flag_host.empty() ? cfg->host : flag_host;
}

} // namespace quon::cmd::auth
