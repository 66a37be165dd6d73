/*
 * Implements `auth status`. It picks the host, reads the stored token for that host and prints
 * whether the user is logged in, followed by user, org and role claims from the access token, the
 * granted scopes, the access-token expiry and a warning when there is no refresh token. A
 * not_found result from the token store is reported as "Not logged in" with a successful status;
 * any other store error fails the command. The options struct is shared between the --host flag
 * and the run closure.
 */
#include "cmd/auth/status.hpp"

#include <cmath>
#include <ostream>
#include <sstream>
#include <vector>

#include "cmd/auth/authutil.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::auth {

namespace {

// The --host flag writes into host; NewCmdStatus sets factory, and that factory must outlive the
// command.
struct StatusOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string host;
};

// A claim shown to the user: a non-empty text, or a number written as a
// whole decimal (any fraction dropped).
std::optional<std::string> claimText(const nlohmann::json& claims, const char* name) {
    auto it = claims.find(name);
    if (it == claims.end()) return std::nullopt;
    if (it->is_string()) {
        auto s = it->get<std::string>();
        if (s.empty()) return std::nullopt;
        return s;
    }
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    // The value is truncated toward zero before it is printed, so {:.0f} never rounds:
    // 1700000000.9 prints "1700000000" and -2.5 prints "-2".
    if (it->is_number_float()) return fmt::format("{:.0f}", std::trunc(it->get<double>()));
    return std::nullopt;
}

// Returns the first name whose claimText is present, so an empty-string "org_id" falls through to
// "organization_id".
std::optional<std::string> firstClaim(const nlohmann::json& claims,
                                      std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto v = claimText(claims, name)) return v;
    return std::nullopt;
}

// Splits on any whitespace and joins the words with ", ": "read  write\tadmin" becomes "read,
// write, admin". Empty or all-space input gives "", which suppresses the scopes line.
std::string joinScopes(const std::string& scope) {
    std::istringstream words(scope);
    std::string word, joined;
    while (words >> word)
        joined += (joined.empty() ? "" : ", ") + word;
    return joined;
}

void printClaims(std::ostream& out, const std::string& access_token) {
    auto claims = JWTClaims(access_token);
    // An unreadable token prints no claim lines, but the "Logged in" line has already been
    // written.
    if (!claims) return;
    using pkg::text::TerminalSafe;
    // email is preferred; user_id is shown only when email is absent or empty.
    if (auto email = claimText(*claims, "email"))
        out << "  user: " << TerminalSafe(*email) << '\n';
    else if (auto id = claimText(*claims, "user_id"))
        out << "  user_id: " << TerminalSafe(*id) << '\n';
    if (auto org = firstClaim(*claims, {"org_id", "organization_id"}))
        out << "  org_id: " << TerminalSafe(*org) << '\n';
    if (auto role = claimText(*claims, "role")) out << "  role: " << TerminalSafe(*role) << '\n';
}

Status statusRun(const StatusOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    auto& out = *io.out;
    std::string host = QUON_TRY(ChooseHost(f, opts.host));

    auto token = f.TokenStore->Get(pkg::apiclient::HostKey(host));
    if (!token) {
        // Only not_found means "logged out"; any other store error is passed up unchanged.
        if (!token.error().is(ErrorId::not_found)) return fail(token.error());
        out << io.yellow("✗") << " Not logged in to " << host << ".\n";
        out << "  Run " << io.bold("quon auth login") << " to sign in.\n";
        return {};
    }

    out << io.green("✓") << " Logged in to " << host << '\n';
    printClaims(out, token->access_token);
    if (auto scopes = joinScopes(token->scope); !scopes.empty())
        out << "  scopes: " << pkg::text::TerminalSafe(scopes) << '\n';

    auto now = pkg::tokenstore::Clock::now();
    // The unset expiry is tested first so it is never compared with now.
    if (token->expires_at == pkg::tokenstore::kZeroTime)
        out << "  access token: expiry unknown\n";
    else if (token->expires_at < now)
        out << "  access token: " << io.yellow("expired") << " (will refresh on next call)\n";
    else
        out << "  access token: valid for " << FormatTimeLeft(token->expires_at, now) << '\n';

    // This warning is printed whatever the expiry state is.
    if (token->refresh_token.empty())
        out << "  " << io.yellow("warning:")
            << " no refresh token; once expired you'll need to log in again\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdStatus(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("status", "Show quon-cli login status");
    cmd->args = cli::ArgRule::none();
    // Held by shared_ptr so the run closure keeps the options alive for as long as the command
    // exists; the flag binding writes into opts->host.
    auto opts = std::make_shared<StatusOptions>();
    opts->factory = &f;
    cmd->flags().string("host", 0, "", "host to inspect", &opts->host);
    cmd->run = [opts](const Context&, cli::Command&, const cli::Args&) -> Status {
        return statusRun(*opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth
