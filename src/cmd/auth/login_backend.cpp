/*
 * Builds the consent URL and makes the two backend calls of the sign-in: the exchange of code for
 * token and the profile lookup. The exchange posts a JSON body, limits redirects to the same
 * origin, and turns any answer other than 200 into an error. That error's text comes from the
 * error and error_description fields or, failing those, from the status and the body with token
 * secrets blanked. The profile lookup turns every failure into an empty result.
 */
#include "cmd/auth/login_backend.hpp"

#include <array>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/apiclient/client.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::auth {

namespace {

using pkg::tokenstore::Token;

// Error answers are shown to the user, and a misbehaving endpoint may put a
// live token into one (a 201 with a full token body): its secrets are
// blanked out, the rest of the body is kept as it was sent.
constexpr std::string_view kRedacted = "[REDACTED]";

// Works on the raw text instead of re-encoding the parsed JSON, so the rest of the body keeps its
// exact layout. Each secret is replaced both as decoded and in its JSON-escaped form, because the
// text holds the escaped spelling whenever the value has characters that need escaping.
std::string redactSecrets(std::string body) {
    auto v = pkg::jsonio::parse_json(body);
    // A body that is not a JSON object is returned untouched.
    if (!v || !v->is_object()) return body;
    constexpr std::array secrets{"access_token", "refresh_token", "id_token"};
    for (const char* key : secrets) {
        auto it = v->find(key);
        // Missing, non-string and empty values are skipped. An empty search form would match at
        // every position.
        if (it == v->end() || !it->is_string() || it->get<std::string>().empty()) continue;
        std::string raw = it->get<std::string>();
        std::string escaped = pkg::jsonio::encode(*it, pkg::jsonio::Layout::compact).value_or("");
        // encode returns the value inside its quotes, so dropping the first and last character
        // leaves the escaped text. For example, the string a"b yields a\"b.
        if (escaped.size() >= 2) escaped = escaped.substr(1, escaped.size() - 2);
        std::vector<std::string> forms{raw};
        if (!escaped.empty() && escaped != raw) forms.push_back(escaped);
        for (const std::string& form : forms) {
            // The search resumes after the inserted marker, so the replacement text is never
            // searched again.
            for (auto pos = body.find(form); pos != std::string::npos;
                 pos = body.find(form, pos + kRedacted.size())) {
                body.replace(pos, form.size(), kRedacted);
            }
        }
    }
    return body;
}

Error endpointError(int status, const std::string& body) {
    auto generic = [&] {
        return Error(fmt::format("token endpoint returned {}: {}", status, redactSecrets(body)));
    };
    auto v = pkg::jsonio::parse_json(body);
    if (!v || !v->is_object()) return generic();
    std::string code, description;
    // Both fields may be absent or null. A value of any other non-string type drops to the generic
    // message.
    for (auto [key, into] : {std::pair{"error", &code}, {"error_description", &description}}) {
        auto it = v->find(key);
        if (it == v->end() || it->is_null()) continue;
        if (!it->is_string()) return generic();
        *into = it->get<std::string>();
    }
    // Without an error code the generic message is used. {"error":"invalid_grant"} alone gives
    // "invalid_grant: " with an empty description.
    if (code.empty()) return generic();
    return Error(fmt::format("{}: {}", code, description));
}

} // namespace

std::string consentURL(std::string_view host, const ConsentParams& p) {
    std::string scope;
    for (const auto& s : p.scopes)
        scope += (scope.empty() ? "" : " ") + s;
    // A std::map orders the keys, which gives the ascending query order. cli_version sorts first,
    // before client_id, because '_' is less than 'e'.
    std::map<std::string, std::string> query{
        {"client_id", "quon-cli"},
        {"code_challenge", p.challenge},
        {"code_challenge_method", "S256"},
        {"redirect_uri", p.redirect_uri},
        {"scope", scope},
        {"state", p.state},
    };
    if (!p.version.empty()) query["cli_version"] = p.version;

    // host is used as given; loginRun passes an already normalized one.
    std::string url = fmt::format("{}/cli-auth?", host);
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) url += '&';
        first = false;
        url += pkg::http::QueryEscape(key) + "=" + pkg::http::QueryEscape(value);
    }
    return url;
}

Result<Token> exchangeCode(const Context& ctx, pkg::http::Client& client, std::string_view host,
                           const Exchange& ex) {
    // nlohmann::json keeps object keys sorted, so the encoded body has a fixed member order.
    nlohmann::json body = {{"cli_version", ex.version},
                           {"code", ex.code},
                           {"code_verifier", ex.verifier},
                           {"grant_type", "authorization_code"}};
    pkg::http::Request req;
    req.method = "POST";
    req.url = fmt::format("{}/api/v1/auth/cli/token", host);
    req.headers = {{"Content-Type", "application/json"},
                   {"Accept", "application/json"},
                   {"User-Agent", "quon-cli/" + ex.version}};
    req.body = QUON_TRY(pkg::jsonio::encode(body, pkg::jsonio::Layout::compact));
    req.redirects = pkg::http::Redirects::same_origin; // the code stays with its issuer

    pkg::http::Response resp = QUON_TRY(client.Do(ctx, req));
    // Any status other than exactly 200 is an error, including other 2xx codes.
    if (resp.status != 200) return fail(endpointError(resp.status, resp.body));

    auto decoded = pkg::apiclient::DecodeTokenResp(resp.body);
    if (!decoded) {
        // The decoder's message has its quoted input removed before it is wrapped and shown.
        return fail(Error(pkg::jsonio::without_quoted_input(decoded.error().message()))
                        .wrap("decode token response"));
    }
    return pkg::apiclient::TokenFromResp(*decoded);
}

std::optional<std::string> fetchAccountName(const Context& ctx, pkg::http::Client& client,
                                            std::string_view host, std::string_view access_token) {
    pkg::http::Request req;
    req.url = fmt::format("{}/api/v1/auth/profile", host);
    req.headers = {{"Authorization", fmt::format("Bearer {}", access_token)},
                   {"Accept", "application/json"}};
    auto resp = client.Do(ctx, req);
    // Transport errors and non-200 statuses both give no name, so a failed lookup never fails the
    // login.
    if (!resp || resp->status != 200) return std::nullopt;

    auto v = pkg::jsonio::parse_json(resp->body);
    if (!v || !v->is_object()) return std::nullopt;
    auto success = v->find("success");
    // The answer must have success set to true and an object in data. Anything else gives no name.
    if (success == v->end() || !success->is_boolean() || !success->get<bool>()) return std::nullopt;
    auto data = v->find("data");
    if (data == v->end() || !data->is_object()) return std::nullopt;
    // Keys are tried in this order and the first non-empty string wins. For example, data with
    // both email and name returns the email.
    for (const char* key : {"email", "username", "login", "name"}) {
        auto it = data->find(key);
        if (it != data->end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

} // namespace quon::cmd::auth
