// The browser consent page of `quon auth login`: checks the request, asks the
// demo user to approve, and sends the browser back to the CLI's loopback
// receiver with a one-time code (or an access_denied error).
#include <charconv>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

// Serves the browser side of the CLI sign-in. GET /cli-auth checks the query, then either approves
// at once or stores a pending Consent under a random id and renders an Approve/Deny form. That
// form's POST to approve or deny consumes the Consent and redirects the browser to its loopback
// redirect_uri, carrying either a code or an access_denied error. Pending consents, issued codes,
// the one-shot state override and the user all live in State and are touched only inside
// app.store.with. A pending consent can be answered once, and only within ten minutes of being
// shown.
constexpr auto consent_lifetime = std::chrono::minutes(10);

// Only the CLI's own loopback receiver may get a code: anything else would
// hand the code to whoever named the address.
bool loopback_redirect(const std::string& uri) {
    // regex_match needs the whole string to match, so another host, another path or a suffix such
    // as "/callback.x" fails. The group allows up to five digits, so a value like 99999 still
    // needs the range check below.
    static const std::regex pattern(R"(http://127\.0\.0\.1:([0-9]{1,5})/callback)");
    std::smatch m;
    if (!std::regex_match(uri, m, pattern)) return false;
    int port = 0;
    auto digits = m[1].str();
    // The group is at most five digits, so parsing cannot overflow an int; port 0 stays 0 and is
    // rejected.
    std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return port >= 1 && port <= 65535;
}

// Accepts exactly 43 base64url characters with no padding, the length of an unpadded base64url
// SHA-256 digest (32 bytes give 43 characters). It checks only the form, not the value.
bool valid_challenge(const std::string& c) {
    if (c.size() != 43) return false;
    for (unsigned char ch : c) {
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

// Inserted raw into the <style> element by page().
const char* style =
    R"(body{margin:0;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,sans-serif;background:#0d1117;color:#e6edf3}
.wrap{min-height:100vh;display:flex;align-items:center;justify-content:center}
.card{background:#161b22;border:1px solid #30363d;border-radius:12px;padding:32px 40px;max-width:480px}
h1{font-size:20px;margin:0 0 8px}p{color:#8b949e;line-height:1.5;margin:0 0 12px}
ul{margin:0 0 20px;padding-left:20px}li{line-height:1.6}code{color:#e6edf3}
button{font-size:15px;padding:8px 20px;border-radius:6px;border:1px solid #30363d;cursor:pointer;margin-right:8px}
.approve{background:#238636;color:#fff}.deny{background:#21262d;color:#e6edf3}
.error{border-color:#f85149}.error h1{color:#f85149})";

// Only the title is escaped here. Callers must escape any text inside inner and pass a fixed
// card_class.
std::string page(std::string_view title, std::string_view card_class, std::string_view inner) {
    return fmt::format(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{}</title><style>{}</style></head>
<body><div class="wrap"><div class="card {}">{}</div></div></body></html>
)",
                       html_escape(title), style, card_class, inner);
}

// Every failed check ends here with a 400 page, never a redirect, so nothing reaches the
// redirect_uri for a request that failed.
void error_page(httplib::Response& res, std::string_view message) {
    res.status = 400;
    res.set_content(
        page("quon sandbox — invalid request", "error",
             fmt::format("<h1>Invalid sign-in request</h1><p>{}</p>", html_escape(message))),
        "text/html; charset=utf-8");
}

std::string consent_page(const User& user, const std::string& consent_id, const Consent& c) {
    std::string scopes;
    // Scope is space-separated. Extracting with >> skips runs of spaces, so "a  b" lists two
    // items.
    std::istringstream words(c.scope);
    for (std::string w; words >> w;)
        scopes += fmt::format("<li><code>{}</code></li>", html_escape(w));
    // An empty version leaves the heading as plain "quon-cli"; otherwise a space and the escaped
    // version follow it.
    auto version =
        c.cli_version.empty() ? std::string{} : fmt::format(" {}", html_escape(c.cli_version));
    // Both buttons submit the same hidden consent id; the Deny button's formaction sends it to
    // /cli-auth/deny instead.
    auto inner = fmt::format(
        R"(<h1>Sign in to quon-cli{}</h1>
<p>Signed in as <strong>{}</strong> ({}). quon-cli asks for access to:</p>
<ul>{}</ul>
<form method="post" action="/cli-auth/approve">
<input type="hidden" name="consent" value="{}">
<button class="approve" type="submit">Approve</button>
<button class="deny" type="submit" formaction="/cli-auth/deny">Deny</button>
</form>)",
        version, html_escape(user.email), html_escape(user.role), scopes, html_escape(consent_id));
    return page("quon sandbox — authorize quon-cli", "", inner);
}

std::string with_query(const std::string& uri,
                       std::initializer_list<std::pair<const char*, std::string>> pairs) {
    std::string out = uri;
    char sep = '?';
    for (const auto& [key, value] : pairs) {
        out += fmt::format("{}{}={}", sep, key, QueryEscape(value));
        sep = '&';
    }
    return out;
}

// A state_override set through the control route replaces the CLI's state for exactly one answer.
// It is then cleared, so later answers echo the stored state again.
std::string take_state(State& s, const Consent& c) {
    if (!s.next_state_override) return c.state;
    auto state = std::move(*s.next_state_override);
    s.next_state_override.reset();
    return state;
}

// Issues the code and returns where the browser goes next.
std::string approve(State& s, const Consent& c) {
    auto code = random_token(32);
    // The code is the key into s.codes, so whoever holds it later finds the challenge, scope and
    // CLI version recorded here.
    s.codes[code] =
        AuthCode{c.code_challenge, c.scope, c.cli_version, random_uuid(), Clock::now(), false};
    return with_query(c.redirect_uri, {{"code", code}, {"state", take_state(s, c)}});
}

// Issues no code, but still consumes any state override and echoes state so the CLI can match the
// error to its request.
std::string deny(State& s, const Consent& c) {
    return with_query(c.redirect_uri, {{"error", "access_denied"},
                                       {"error_description", "the user denied the request"},
                                       {"state", take_state(s, c)}});
}

void show(App& app, const httplib::Request& req, httplib::Response& res) {
    // Set before any check, so error pages and the form alike refuse framing and are never cached.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-store");
    if (query_text(req, "client_id") != "quon-cli") {
        error_page(res, "Unknown client_id.");
        return;
    }
    if (query_text(req, "code_challenge_method") != "S256") {
        error_page(res, "code_challenge_method must be S256.");
        return;
    }
    // Fields are taken raw. The checks below reject the request before anything is stored.
    Consent c{query_text(req, "code_challenge"), query_text(req, "redirect_uri"),
              query_text(req, "scope"),          query_text(req, "state"),
              query_text(req, "cli_version"),    Clock::now()};
    if (!valid_challenge(c.code_challenge)) {
        error_page(res, "code_challenge must be a base64url SHA-256 digest.");
        return;
    }
    if (!loopback_redirect(c.redirect_uri)) {
        error_page(res, "redirect_uri must be http://127.0.0.1:<port>/callback.");
        return;
    }
    // find_first_not_of(' ') returns npos both for an empty scope and for an all-space one.
    if (c.scope.find_first_not_of(' ') == std::string::npos) {
        error_page(res, "No scope requested.");
        return;
    }
    // Either the server option or ?auto_approve=1 skips the form and redirects straight to the
    // callback with a code, without storing a Consent.
    bool auto_approve = app.options.auto_approve || query_text(req, "auto_approve") == "1";
    if (auto_approve) {
        res.set_redirect(app.store.with([&](State& s) { return approve(s, c); }));
        return;
    }
    // This random id is the only handle to the pending consent. It goes into the form and must
    // come back in the POST.
    auto id = random_token(18);
    auto html = app.store.with([&](State& s) {
        s.consents[id] = c;
        return consent_page(s.user, id, c);
    });
    res.set_content(html, "text/html; charset=utf-8");
}

using Decision = std::string (*)(State&, const Consent&);

// The lookup and the erase happen in one locked step, so a second POST with the same id finds
// nothing.
void decide(App& app, const httplib::Request& req, httplib::Response& res, Decision decision) {
    auto id = req.get_param_value("consent");
    auto target = app.store.with([&](State& s) -> std::optional<std::string> {
        auto it = s.consents.find(id);
        if (it == s.consents.end()) return std::nullopt;
        auto c = std::move(it->second);
        s.consents.erase(it);
        // An expired consent has already been erased, so it cannot be retried. One shown eleven
        // minutes ago fails here, just as an unknown id does.
        if (Clock::now() - c.created_at > consent_lifetime) return std::nullopt;
        return decision(s, c);
    });
    if (!target) {
        error_page(res, "This sign-in request has expired or was already answered. "
                        "Run quon auth login again.");
        return;
    }
    res.set_redirect(*target);
}

} // namespace

// The handlers capture app by reference, so app must outlive the server.
void add_consent_routes(httplib::Server& server, App& app) {
    server.Get("/cli-auth", [&app](const auto& req, auto& res) { show(app, req, res); });
    server.Post("/cli-auth/approve",
                [&app](const auto& req, auto& res) { decide(app, req, res, approve); });
    server.Post("/cli-auth/deny",
                [&app](const auto& req, auto& res) { decide(app, req, res, deny); });
}

} // namespace quon::sandbox
