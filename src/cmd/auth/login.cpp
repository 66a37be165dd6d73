/*
 * Defines the login command and the browser sign-in it runs. The flags fill a shared LoginOptions,
 * the run hook copies values set late on the factory into it, and loginRun then does the work.
 * loginRun resolves the host and scopes, creates the verifier and state, starts the loopback
 * receiver, prints and optionally opens the consent URL, waits for the code, exchanges it, stores
 * the token under the host key, saves the host and greets the user. Errors up to and including the
 * token store stop the command. The host save and the profile lookup after it cannot fail it.
 */
#include "cmd/auth/login.hpp"

#include <ostream>

#include "cmd/auth/login_backend.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/oauth/browser.hpp"
#include "pkg/oauth/loopback.hpp"
#include "pkg/oauth/pkce.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::auth {

namespace {

// Whether to insert sep is decided by out being empty, so empty leading items add no separator,
// and an empty list gives an empty string.
std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += sep;
        out += item;
    }
    return out;
}

// Makes the signed-in host the configured one. Best effort: the login has
// already succeeded and its token is stored.
void rememberHost(LoginOptions& opts, const std::string& host) {
    auto cfg = opts.Config();
    if (!cfg) return;
    (*cfg)->host = host;
    // When the config had no scopes, the built-in defaults are written along with the host, so
    // later runs find them in the saved file.
    if ((*cfg)->default_scopes.empty()) (*cfg)->default_scopes = pkg::config::DefaultScopes();
    (void)pkg::config::Save(*cfg);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdLogin(pkg::factory::Factory& f, LoginRunner runF) {
    // The options live in a shared_ptr because the flag bindings point into them and the run
    // lambda keeps them alive after this function returns.
    auto opts = std::make_shared<LoginOptions>();
    opts->IO = f.IOStreams;
    opts->Config = f.Config;
    opts->HTTPClient = f.HTTPClient;
    opts->TokenStore = f.TokenStore;
    opts->OpenBrowser = pkg::oauth::Open;

    auto cmd = std::make_unique<cli::Command>(
        "login", "Authenticate quon-cli with your account via browser");
    cmd->long_desc = "Opens your browser to the consent page, runs a one-shot loopback server\n"
                     "on 127.0.0.1, and exchanges the returned authorization code for an\n"
                     "access + refresh token pair stored in the OS keyring.";
    cmd->args = cli::ArgRule::none();

    // The flag needs a bool to bind to. It becomes BrowserMode only at run time, inside the
    // lambda.
    auto no_browser = std::make_shared<bool>(false);
    auto& fl = cmd->flags();
    fl.string("host", 0, "",
              "override the configured API host (e.g. https://api.staging.quon.example)",
              &opts->Host);
    fl.duration("timeout", 0, std::chrono::minutes(5), "how long to wait for the browser callback",
                &opts->Timeout);
    fl.boolean("no-browser", 0, false, "skip auto-launching the browser; just print the URL",
               no_browser.get());
    fl.string_list("scope", 0, {}, "override scopes to request (default: config default_scopes)",
                   &opts->Scopes);

    // f is captured by reference, so the factory must outlive the command.
    cmd->run = [&f, opts, no_browser, runF](const Context& ctx, cli::Command&,
                                            const cli::Args&) -> Status {
        // The version is set on the Factory after the tree is built.
        opts->AppVersion = f.AppVersion;
        opts->BrowserMode = *no_browser ? Browser::skip : Browser::launch;
        // When a test runner is given, it receives the parsed options instead of running the real
        // sign-in.
        if (runF) return runF(ctx, *opts);
        return loginRun(ctx, *opts);
    };
    return cmd;
}

Status loginRun(const Context& ctx, LoginOptions& opts) {
    auto& io = *opts.IO;
    pkg::config::Config* cfg = QUON_TRY(opts.Config());
    // --host takes precedence over the configured host. The chosen host is normalized before any
    // URL is built from it.
    std::string host =
        QUON_TRY(pkg::apiclient::NormalizeHost(opts.Host.empty() ? cfg->host : opts.Host));
    // Scopes come from --scope, else the config's default_scopes, else the built-in defaults. An
    // empty list at one level falls through to the next.
    std::vector<std::string> scopes = !opts.Scopes.empty()           ? opts.Scopes
                                      : !cfg->default_scopes.empty() ? cfg->default_scopes
                                                                     : pkg::config::DefaultScopes();

    // Only the challenge goes into the consent URL. The verifier stays local until it is sent with
    // the code in the exchange, so the endpoint can match the two.
    std::string verifier = QUON_TRY(pkg::oauth::GenerateVerifier());
    std::string challenge = pkg::oauth::Challenge(verifier);
    // The same state value is given to the loopback receiver and placed in the consent URL.
    std::string state = QUON_TRY(pkg::oauth::GenerateState());

    auto receiver = QUON_TRY(wrap_error(pkg::oauth::StartLoopback(state), "start loopback server"));
    std::string url =
        consentURL(host, {opts.AppVersion, challenge, receiver->URL(), scopes, state});

    *io.err_out << io.bold("Opening browser to:") << ' ' << url << '\n'
                << "If your browser doesn't open, copy that URL.\n\n";
    // Flushed so the URL is on screen before the browser starts and while the callback is awaited.
    io.err_out->flush();
    if (opts.BrowserMode == Browser::launch) {
        // A failed launch only warns, because the printed URL still lets the user finish the
        // sign-in by hand.
        if (auto opened = opts.OpenBrowser(url); !opened) {
            *io.err_out << io.yellow("warning:") << " couldn't auto-launch browser ("
                        << opened.error().message() << ")\n";
        }
    }

    // Waits up to --timeout, five minutes by default, for the redirect. The duration is converted
    // to the steady-clock unit the receiver takes.
    std::string code = QUON_TRY(wrap_error(
        receiver->Wait(
            ctx, std::chrono::duration_cast<std::chrono::steady_clock::duration>(opts.Timeout)),
        "waiting for callback"));

    auto exchange_client = opts.HTTPClient();
    pkg::tokenstore::Token token = QUON_TRY(
        wrap_error(exchangeCode(ctx, *exchange_client, host, {opts.AppVersion, code, verifier}),
                   "token exchange"));
    // The stored scope is the requested list joined with spaces, replacing whatever the exchange
    // filled in.
    token.scope = join(scopes, " ");
    // Tokens are keyed by HostKey of the host, the same key that logout, refresh and revoke use.
    QUON_TRY(wrap_error(opts.TokenStore->Set(pkg::apiclient::HostKey(host), &token), "save token"));

    rememberHost(opts, host);

    auto profile_client = opts.HTTPClient();
    // The profile lookup has its own deadline of ProfileTimeout, ten seconds by default. If no
    // name comes back, the user line is simply left out.
    auto name = fetchAccountName(ctx.with_timeout(opts.ProfileTimeout), *profile_client, host,
                                 token.access_token);

    auto& out = *io.out;
    out << io.green("✓") << " logged in to " << host << '\n';
    // The name comes from the server, so it goes through TerminalSafe before printing.
    if (name) out << "  user: " << pkg::text::TerminalSafe(*name) << '\n';
    out << "  scopes: " << join(scopes, ", ") << '\n';
    // The expiry is floored to whole seconds before formatting, so no fraction is shown.
    out << "  access token expires: "
        << pkg::tokenstore::FormatRFC3339(
               std::chrono::floor<std::chrono::seconds>(token.expires_at))
        << '\n';
    return {};
}

} // namespace quon::cmd::auth
