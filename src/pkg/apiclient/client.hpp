#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/http/http.hpp"
#include "pkg/record/record.hpp"
#include "pkg/tokenstore/store.hpp"

namespace quon::pkg::apiclient {

// "apiclient: not authenticated; run `quon auth login`"
Error ErrNotAuthenticated();
// "apiclient: token refresh failed; run `quon auth login`"
Error ErrTokenRefreshFailed();

// The token endpoint's answer, members in the order `auth refresh --json`
// prints them. Missing keys read as empty or zero.
struct TokenResp {
    std::string access_token;
    std::string token_type;
    std::int64_t expires_in = 0;
    std::string refresh_token;
    std::string scope;

    static constexpr auto members() {
        using record::field;
        return std::tuple{field("access_token", &TokenResp::access_token),
                          field("token_type", &TokenResp::token_type),
                          field("expires_in", &TokenResp::expires_in),
                          field("refresh_token", &TokenResp::refresh_token),
                          field("scope", &TokenResp::scope)};
    }
};
Result<TokenResp> DecodeTokenResp(std::string_view body);

// The stored form of a token answer: expiry at `now` plus expires_in, a
// lifetime beyond a century being taken as a century (so it cannot
// overflow). An answer without an access token is refused. Servers need not
// issue a new refresh token on a refresh: when the answer has no refresh
// token, or no scope, those of `previous` are kept.
Result<tokenstore::Token> TokenFromResp(const TokenResp& resp,
                                        const tokenstore::Token* previous = nullptr,
                                        tokenstore::TimePoint now = tokenstore::Clock::now());

// The store key of a host: one leading "https://", then one leading
// "http://", and all trailing "/" removed; nothing else changes.
std::string HostKey(std::string_view host);

// The API base URL of a host as typed or configured: "https://" in front
// unless it already names http or https, no trailing "/". A host and its
// store key thus always mean the same origin, and a bare host name is never
// reached in clear text. Anything that is not then a plain http(s) URL is
// refused.
Result<std::string> NormalizeHost(std::string_view host);

// The access token while the store looks it up: from the keyring that is a
// D-Bus conversation of a few milliseconds, which the caller can spend
// connecting to the API meanwhile. Copies share the one lookup.
class TokenLookup {
  public:
    // A lookup that is over: the token, or why there is none.
    explicit TokenLookup(Result<std::string> known);
    // A lookup under way; `accept` makes the access token of what it finds.
    using Accept = std::function<Result<std::string>(Result<tokenstore::Token>)>;
    TokenLookup(tokenstore::PendingToken pending, Accept accept);

    // Waits for the token.
    Result<std::string> get() const { return get(Context::background()); }
    // Waits for the token, or until `ctx` ends.
    Result<std::string> get(const Context& ctx) const;
    // The Authorization header for http::Request::late_headers.
    Result<http::Headers> authorization(const Context& ctx) const;
    // Without a token no request is sent: the lookup's own failure is the one
    // to report when it failed, whatever else (`failure`) went wrong meanwhile.
    Error failureToReport(const Error& failure) const;

  private:
    struct State {
        std::mutex mu;
        std::optional<tokenstore::PendingToken> pending;
        Accept accept;
        std::optional<Result<std::string>> token;
    };
    std::shared_ptr<State> state_;
};

// The authenticated JSON client of one API host. It sends the host's stored
// access token as a bearer token, and on a 401 refreshes the token once and
// repeats the request.
class Client {
  public:
    // An empty host or a missing store fail; the host is normalised
    // (NormalizeHost); a missing HTTP client is replaced by one with a
    // 30-second time-out; an empty user agent is "quon-cli/dev".
    static Result<std::unique_ptr<Client>> New(std::string host, std::string user_agent,
                                               std::unique_ptr<http::Client> http_client,
                                               tokenstore::Store* store);

    const std::string& Host() const { return host_; }
    Result<std::string> AccessToken();
    // AccessToken(), begun now and waited for when the token is needed.
    TokenLookup LookUpToken();
    Result<tokenstore::Token> CurrentToken();

    // One API call. `path` is appended to the host, or used as it is when it
    // is a whole URL. The body is sent as compact JSON; a 2xx answer is
    // decoded into `out` when given (an empty body leaves it untouched).
    Status DoJSON(const Context& ctx, std::string_view method, std::string_view path,
                  const nlohmann::json* body, nlohmann::json* out);
    // The same call with a body that is already JSON text, sent byte for byte
    // (a file's numbers reach the server as written), and the answer's
    // objects kept in the server's member order (for output that passes the
    // server's JSON through).
    Status DoJSONText(const Context& ctx, std::string_view method, std::string_view path,
                      const std::string* body, nlohmann::ordered_json* out);

    // Told about a 2xx answer as it arrives: its announced size once (-1 when
    // unknown), then the byte count of each piece. An answer followed this
    // way is a bulk transfer and may take eight times the HTTP client's
    // limit for answers held in memory.
    struct ReceiveProgress {
        std::function<void(std::int64_t total)> start;
        std::function<void(std::size_t bytes)> add;
    };

    // DoJSONText for bulk transfers: a 2xx answer comes back as its text,
    // for callers that decode a large answer piece by piece instead of
    // keeping a decoded copy beside it.
    Result<std::string> DoText(const Context& ctx, std::string_view method, std::string_view path,
                               const std::string* body, const ReceiveProgress& progress = {});

    // One call whose answer comes back whatever its status (after the one
    // token renewal on a 401), for callers that decide for themselves what
    // a refusal means, such as whether to send a batch again.
    Result<http::Response> DoRaw(const Context& ctx, std::string_view method, std::string_view path,
                                 const std::string* body);

    // The user agent sent with every request.
    const std::string& UserAgent() const { return user_agent_; }

  private:
    Client(std::string host, std::string user_agent, std::unique_ptr<http::Client> http_client,
           tokenstore::Store* store);

    Result<http::Response> send(const Context& ctx, std::string_view method, std::string_view path,
                                const std::string* body, const ReceiveProgress& progress);
    // Sends, renews a rejected token once and sends again; a non-2xx answer
    // becomes its error.
    Result<http::Response> exchange(const Context& ctx, std::string_view method,
                                    std::string_view path, const std::string* body,
                                    const ReceiveProgress& progress);
    Status refresh(const Context& ctx);
    // What the store found, kept for later requests (a token found
    // meanwhile stays).
    Result<tokenstore::Token> keep(Result<tokenstore::Token> found);

    std::string host_;
    std::string user_agent_;
    std::unique_ptr<http::Client> http_client_;
    tokenstore::Store* store_;
    std::mutex mu_;
    std::optional<tokenstore::Token> token_;
};

// "api 403: forbidden — missing scope", "api 403: forbidden" or
// "api 500 Internal Server Error: oops" for a non-2xx answer.
Error decodeError(int status, std::string_view body);

} // namespace quon::pkg::apiclient
