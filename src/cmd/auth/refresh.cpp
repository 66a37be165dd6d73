/*
 * Defines the refresh command. It sends the current refresh token to the token endpoint that login
 * uses and stores the new token under the client's host key. The current token and the host both
 * come from the API client, so they match. With --json it prints the decoded answer; otherwise it
 * prints the time left on the new access token.
 */
#include "cmd/auth/refresh.hpp"

#include <ostream>

#include "cmd/auth/authutil.hpp"
#include "pkg/record/record.hpp"

namespace quon::cmd::auth {

namespace {

struct RefreshOptions {
    pkg::factory::Factory* factory = nullptr;
    bool json = false;
};

Status refreshRun(const Context& ctx, const RefreshOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    auto client = QUON_TRY(f.Client());

    auto current = QUON_TRY(wrap_error(client->CurrentToken(), "load current token"));
    // Without a refresh token there is nothing to send, so the command stops before any request.
    if (current.refresh_token.empty()) return fail("no refresh token; run `quon auth login`");

    nlohmann::json body = {{"cli_version", f.AppVersion},
                           {"grant_type", "refresh_token"},
                           {"refresh_token", current.refresh_token}};
    nlohmann::json raw;
    QUON_TRY(
        wrap_error(client->DoJSON(ctx, "POST", "/api/v1/auth/cli/token", &body, &raw), "refresh"));
    auto answer = QUON_TRY(
        wrap_error(pkg::record::decode_as<pkg::apiclient::TokenResp>(raw), "refresh"));
    // An answer without a new refresh token or scope leaves the old ones.
    pkg::tokenstore::Token fresh =
        QUON_TRY(wrap_error(pkg::apiclient::TokenFromResp(answer, &current), "refresh"));
    // Saving comes before any output, so a store failure ends with an error and no success line.
    QUON_TRY(wrap_error(f.TokenStore->Set(pkg::apiclient::HostKey(client->Host()), &fresh),
                        "save token"));

    if (opts.json) {
        // Prints the decoded answer marshalled again, not the body as received.
        std::string line = QUON_TRY(pkg::record::Marshal(answer, pkg::jsonio::Layout::compact));
        *io.out << line << '\n';
        return {};
    }
    *io.out << io.green("✓") << " tokens refreshed (access expires in "
            << FormatTimeLeft(fresh.expires_at, pkg::tokenstore::Clock::now()) << ")\n";
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdRefresh(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("refresh", "Manually refresh the access token");
    auto opts = std::make_shared<RefreshOptions>();
    opts->factory = &f;
    cmd->flags().boolean("json", 0, false, "emit raw JSON token response", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return refreshRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth
