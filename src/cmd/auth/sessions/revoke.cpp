/*
 * Defines the sessions revoke command. After confirmation it deletes one session by id. If that id
 * is the session of the stored access token, it also clears the local token. Only the token's sid
 * or session_id claim decides this. A mismatch or an unreadable token leaves local credentials
 * alone.
 */
#include "cmd/auth/sessions/revoke.hpp"

#include <ostream>

#include "cmd/auth/authutil.hpp"
#include "cmd/auth/sessions/sessions.hpp"
#include "pkg/cmdutil/confirm.hpp"

namespace quon::cmd::auth::sessions {

namespace {

struct RevokeOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string id;
    bool yes = false;
};

// Only sid and session_id name a session here: a jti names the token, and
// clearing local credentials on that guess would be too eager.
std::optional<std::string> ownSessionID(std::string_view access_token) {
    auto claims = JWTClaims(access_token);
    if (!claims) return std::nullopt;
    for (const char* name : {"sid", "session_id"}) {
        auto it = claims->find(name);
        // sid is checked before session_id, and a claim that is not a string is skipped.
        if (it != claims->end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

Status revokeRun(const Context& ctx, const RevokeOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    // The client is built before the prompt, so a client error stops the command without asking.
    auto client = QUON_TRY(f.Client());

    auto answer =
        QUON_TRY(pkg::cmdutil::Confirm(&io, fmt::format("Revoke session {}?", opts.id), opts.yes));
    if (answer == pkg::cmdutil::Answer::no) {
        *io.err_out << "Aborted.\n";
        return {};
    }

    QUON_TRY(wrap_error(DeleteSession(ctx, *client, opts.id), "revoke"));

    auto token = client->CurrentToken();
    // Comparing the empty optional to the id gives false, so a token without the claim keeps its
    // local credentials.
    if (token && ownSessionID(token->access_token) == opts.id) {
        // Clearing is best effort: the server session is already gone, so a store error only
        // warns.
        if (auto st = f.TokenStore->Delete(pkg::apiclient::HostKey(client->Host())); !st)
            *io.err_out << "warning: clear local tokens: " << st.error().message() << '\n';
        *io.out << io.green("✓")
                << " session revoked. Local tokens cleared — run `quon auth login` to "
                   "reauthenticate.\n";
        return {};
    }
    *io.out << io.green("✓") << " session revoked\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRevoke(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("revoke <id>", "Revoke a specific CLI session");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<RevokeOptions>();
    opts->factory = &f;
    cmd->flags().boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return revokeRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth::sessions
