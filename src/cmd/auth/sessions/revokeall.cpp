/*
 * Defines the sessions revoke-all command. After confirmation it lists every session and revokes,
 * one by one, those not already revoked. It then clears the local token for the client's host,
 * however many revocations succeeded. A failed revocation only warns and the loop goes on. The
 * printed count covers only the successful ones.
 */
#include "cmd/auth/sessions/revokeall.hpp"

#include <algorithm>
#include <ostream>

#include "cmd/auth/sessions/sessions.hpp"
#include "pkg/cmdutil/confirm.hpp"

namespace quon::cmd::auth::sessions {

namespace {

// Only what revoking needs, so other members cannot fail the decoding.
struct RevokeTarget {
    std::string id;
    std::optional<pkg::record::Timestamp> revoked_at;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("id", &RevokeTarget::id),
                          field("revoked_at", &RevokeTarget::revoked_at)};
    }
};

struct RevokeAllOptions {
    pkg::factory::Factory* factory = nullptr;
    bool yes = false;
};

Status revokeAllRun(const Context& ctx, const RevokeAllOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    auto client = QUON_TRY(f.Client());

    auto answer = QUON_TRY(pkg::cmdutil::Confirm(
        &io, "Revoke ALL CLI sessions for your account? Other terminals will need to re-login.",
        opts.yes));
    if (answer == pkg::cmdutil::Answer::no) {
        *io.err_out << "Aborted.\n";
        return {};
    }

    auto sessions = QUON_TRY(FetchSessions<RevokeTarget>(ctx, *client));
    // Our own session goes last: once it is revoked, our token no longer
    // works and every later request would fail.
    std::string own;
    if (auto token = client->CurrentToken()) own = SessionIDFromJWT(token->access_token);
    // stable_partition keeps the server order and moves only the own session to the end. With no
    // known own id, the predicate is always true and nothing moves.
    std::stable_partition(sessions.begin(), sessions.end(),
                          [&](const RevokeTarget& s) { return own.empty() || s.id != own; });

    int revoked = 0;
    for (const auto& s : sessions) {
        // Sessions that are already revoked are skipped and not counted.
        if (s.revoked_at) continue;
        if (auto st = DeleteSession(ctx, *client, s.id); !st) {
            *io.err_out << "warning: revoke " << s.id << ": " << st.error().message() << '\n';
            continue;
        }
        ++revoked;
    }

    // Local tokens are cleared even if every revocation failed. A store error here only warns, and
    // the success line still follows.
    if (auto st = f.TokenStore->Delete(pkg::apiclient::HostKey(client->Host())); !st)
        *io.err_out << "warning: clear local tokens: " << st.error().message() << '\n';
    *io.out << io.green("✓") << " revoked " << revoked
            << " session(s). Run `quon auth login` to authenticate again.\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRevokeAll(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "revoke-all", "Revoke every active CLI session and clear local tokens");
    auto opts = std::make_shared<RevokeAllOptions>();
    opts->factory = &f;
    cmd->flags().boolean("yes", 'y', false, "skip confirmation", &opts->yes);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return revokeAllRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth::sessions
