/*
 * Builds and sends a single HTTP request for the api command. tokenForURL and knownBearer decide
 * whether a bearer token applies. doRaw assembles the default headers, the user's headers and an
 * Authorization header computed late, then hands the request to the client.
 */
#include "cmd/api/raw.hpp"

#include "pkg/http/url.hpp"

namespace quon::cmd::api {

std::string tokenForURL(std::string_view url, std::string_view api_host, const std::string& token) {
    return pkg::http::SameOrigin(url, api_host) ? token : std::string();
}

Bearer knownBearer(std::string token) {
    // An empty std::function tests false, which doRaw takes as "no bearer".
    if (token.empty()) return nullptr;
    return [token = std::move(token)]() -> Result<std::string> { return token; };
}

Result<RawResponse> doRaw(const Context& ctx, pkg::http::Client& client, std::string_view method,
                          std::string_view url, const Bearer& bearer,
                          const std::optional<std::string>& body, std::string_view user_agent,
                          const HeaderMap& headers, const pkg::http::BodySink* sink) {
    pkg::http::Request req;
    req.method = std::string(method);
    req.url = std::string(url);
    req.body = body;
    req.headers.push_back({"Accept", "application/json"});
    req.headers.push_back({"User-Agent", std::string(user_agent)});
    // The exact-case lookup works because parseHeaders stores names canonicalised.
    if (body && !headers.contains("Content-Type"))
        req.headers.push_back({"Content-Type", "application/json"});
    for (const auto& [name, values] : headers) {
        // With a bearer, the user's Authorization is held back here; late_headers restores it only
        // if the token turns out empty.
        if (bearer && name == "Authorization") continue;
        for (const auto& v : values)
            req.headers.push_back({name, v});
    }
    if (bearer) {
        // The lambda captures `bearer` and `headers`, both doRaw's arguments, by reference.
        req.late_headers = [&]() -> Result<pkg::http::Headers> {
            std::string token = QUON_TRY(bearer());
            // A non-empty token takes precedence over the user's own Authorization header.
            if (!token.empty()) return pkg::http::Headers{{"Authorization", "Bearer " + token}};
            pkg::http::Headers own;
            if (auto it = headers.find("Authorization"); it != headers.end())
                for (const auto& v : it->second)
                    own.push_back({"Authorization", v});
            return own;
        };
    }

    auto resp = client.Do(ctx, req, sink);
    // Only transport failures are errors; any HTTP status comes back as a response.
    if (!resp) return fail(resp.error().wrap("request"));
    return RawResponse{resp->status, std::move(resp->body)};
}

} // namespace quon::cmd::api
