#include "cmd/api/raw.hpp"

#include "pkg/http/url.hpp"

namespace quon::cmd::api {

std::string tokenForURL(std::string_view url, std::string_view api_host, const std::string& token) {
    return pkg::http::SameOrigin(url, api_host) ? token : std::string();
}

Result<RawResponse> doRaw(const Context& ctx, pkg::http::Client& client, std::string_view method,
                          std::string_view url, const std::string& token,
                          const std::optional<std::string>& body, std::string_view user_agent,
                          const HeaderMap& headers) {
    pkg::http::Request req;
    req.method = std::string(method);
    req.url = std::string(url);
    req.body = body;
    req.headers.push_back({"Accept", "application/json"});
    req.headers.push_back({"User-Agent", std::string(user_agent)});
    if (body && !headers.contains("Content-Type"))
        req.headers.push_back({"Content-Type", "application/json"});
    for (const auto& [name, values] : headers) {
        if (!token.empty() && name == "Authorization") continue;
        for (const auto& v : values)
            req.headers.push_back({name, v});
    }
    if (!token.empty()) req.headers.push_back({"Authorization", "Bearer " + token});

    auto resp = client.Do(ctx, req);
    if (!resp) return fail(resp.error().wrap("request"));
    return RawResponse{resp->status, std::move(resp->body)};
}

} // namespace quon::cmd::api
