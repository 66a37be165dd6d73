/*
 * Implements `auth token`. It prints the access token for the configured host, or for the --host
 * host, on a line by itself. When the token has expired and a refresh token exists, it sends a
 * profile request through the API client, relies on the client to refresh and store a new token,
 * and then prints the token the client holds. A missing token, a missing refresh token, or a
 * refresh or authentication failure ends the command with an error that points to `quon auth
 * login`.
 */
#include "cmd/auth/token.hpp"

#include <ostream>

#include "cmd/auth/authutil.hpp"

namespace quon::cmd::auth {

namespace {

struct TokenOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string host;
};

constexpr std::string_view kProfilePath = "/api/v1/auth/profile";

// Renews an expired token the way every API call would: a request that the
// API rejects makes the client refresh, store and retry. Returns the token
// the client holds afterwards.
Result<std::string> renew(const Context& ctx, pkg::factory::Factory& f,
                          const pkg::config::Config& cfg, std::string stale) {
    auto client = QUON_TRY(f.APIClient(cfg));
    // Errors other than these two do not stop the command; the function still returns the client's
    // current token or the stale one.
    if (auto st = client->DoJSON(ctx, "GET", kProfilePath, nullptr, nullptr); !st) {
        const Error& e = st.error();
        if (e.is(ErrorId::token_refresh_failed) || e.is(ErrorId::not_authenticated))
            return fail("token expired; run `quon auth login`");
    }
    if (auto current = client->CurrentToken()) return current->access_token;
    // Falls back to the token passed in when the client holds none.
    return stale;
}

Status tokenRun(const Context& ctx, const TokenOptions& opts) {
    auto& f = *opts.factory;
    // Taken by value so the --host override below stays local to this run.
    pkg::config::Config cfg = *QUON_TRY(f.Config());
    if (!opts.host.empty()) cfg.host = opts.host;

    // The token is looked up under the overridden host, and renew builds its client from the same
    // cfg.
    auto token = f.TokenStore->Get(pkg::apiclient::HostKey(cfg.host));
    if (!token) {
        if (token.error().is(ErrorId::not_found))
            return fail("not logged in; run `quon auth login`");
        return fail(token.error());
    }

    std::string access = token->access_token;
    if (token->Expired()) {
        if (token->refresh_token.empty())
            return fail("token expired and no refresh token available; run `quon auth login`");
        // Only an expired token is renewed; an unexpired one is printed exactly as stored.
        access = QUON_TRY(renew(ctx, f, cfg, std::move(access)));
    }
    *f.IOStreams->out << access << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdToken(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("token", "Print the current quon-cli access token");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<TokenOptions>();
    opts->factory = &f;
    cmd->flags().string("host", 0, "", "host to read the token for", &opts->host);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return tokenRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth
