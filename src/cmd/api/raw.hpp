#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cmd/api/request.hpp"
#include "pkg/http/http.hpp"

namespace quon::cmd::api {

struct RawResponse {
    int status = 0;
    std::string body;
};

// The bearer token for a request to `url`: the token when the URL has the
// API host's scheme, host and port, otherwise none, so a whole URL or a
// next-page link elsewhere never receives it.
std::string tokenForURL(std::string_view url, std::string_view api_host, const std::string& token);

// Where the bearer token of a request comes from, asked for when the
// request is about to be written; none when empty. An empty token sends
// none either, and the user's own Authorization header goes out instead.
using Bearer = std::function<Result<std::string>()>;

// A bearer token that is already known; none when `token` is empty.
Bearer knownBearer(std::string token);

// Sends one request with the default headers, the user's headers and the
// bearer token; any status is an answer. With a sink the body goes there as
// it arrives and the answer's body stays empty.
Result<RawResponse> doRaw(const Context& ctx, pkg::http::Client& client, std::string_view method,
                          std::string_view url, const Bearer& bearer,
                          const std::optional<std::string>& body, std::string_view user_agent,
                          const HeaderMap& headers, const pkg::http::BodySink* sink = nullptr);

} // namespace quon::cmd::api
