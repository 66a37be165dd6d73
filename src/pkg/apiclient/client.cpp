/*
 * Implements the authenticated API client: host normalisation and store keys, token decoding, and
 * the request path. A call goes through send and then exchange (or DoRaw). send starts the token
 * lookup, builds the request and attaches the bearer header late, while the lookup may still run.
 * exchange renews a rejected token once through refresh and turns non-2xx answers into errors via
 * decodeError. The cached token_, guarded by mu_, is shared by LookUpToken, CurrentToken, keep and
 * refresh, and refresh also writes the renewed token back to the store.
 */
#include "pkg/apiclient/client.hpp"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "cli/quote.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::pkg::apiclient {

namespace {

// Path on the configured host where refresh posts the refresh_token grant.
constexpr std::string_view kTokenPath = "/api/v1/auth/cli/token";

// The byte count an answer announces, or -1: unknown, or counted before
// a content coding that the transfer undoes.
std::int64_t announcedSize(const http::Headers& headers) {
    // Example: a Content-Length of "1234" gives 1234, while "12a" or "-5" leave -1. With several
    // valid lengths the last one wins. Any Content-Encoding header, even one after a length, gives
    // -1.
    std::int64_t size = -1;
    for (const auto& h : headers) {
        if (strcasecmp(h.name.c_str(), "Content-Encoding") == 0) return -1;
        if (strcasecmp(h.name.c_str(), "Content-Length") == 0) {
            std::int64_t n = 0;
            auto [ptr, ec] = std::from_chars(h.value.data(), h.value.data() + h.value.size(), n);
            if (ec == std::errc{} && ptr == h.value.data() + h.value.size() && n >= 0) size = n;
        }
    }
    return size;
}

// A failed request is reported through failureToReport, so a missing login outranks the transport
// error; a response is passed on untouched.
Result<http::Response> tokenFirst(Result<http::Response> resp, const TokenLookup& token) {
    if (!resp) return fail(token.failureToReport(resp.error()));
    return resp;
}

bool is_whole_url(std::string_view path) {
    // Decides both how send builds the URL and whether the token may go with it: any path of four
    // or more characters beginning with "http" is taken as a whole URL.
    return path.size() >= 4 && path.starts_with("http");
}

// A view, not a copy: an answer may be hundreds of MiB.
std::string_view trim(std::string_view s) {
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

Error ErrNotAuthenticated() {
    return Error("apiclient: not authenticated; run `quon auth login`", ErrorId::not_authenticated);
}

Error ErrTokenRefreshFailed() {
    return Error("apiclient: token refresh failed; run `quon auth login`",
                 ErrorId::token_refresh_failed);
}

std::string HostKey(std::string_view host) {
    if (host.starts_with("https://")) host.remove_prefix(8);
    if (host.starts_with("http://")) host.remove_prefix(7);
    while (host.ends_with('/'))
        host.remove_suffix(1);
    return std::string(host);
}

Result<std::string> NormalizeHost(std::string_view raw) {
    auto refuse = [&] { return fail("invalid host {}: not an http(s) URL", cli::quote(raw)); };
    std::string host(raw);
    if (!host.starts_with("http://") && !host.starts_with("https://")) {
        if (host.find("://") != std::string::npos) return refuse();
        host = "https://" + host;
    }
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    // Spaces, control characters, DEL and any query or fragment mark are refused, because send
    // appends paths directly to this base.
    bool plain = std::none_of(host.begin(), host.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == '?' || c == '#';
    });
    if (!plain || !http::Origin(host)) return refuse();
    return host;
}

Result<TokenResp> DecodeTokenResp(std::string_view body) {
    nlohmann::json v = QUON_TRY(jsonio::parse_json_first(body, jsonio::kMaxDecodedAnswerBytes));
    return record::decode_as<TokenResp>(v);
}

Result<tokenstore::Token> TokenFromResp(const TokenResp& resp, const tokenstore::Token* previous,
                                        tokenstore::TimePoint now) {
    if (resp.access_token.empty()) return fail("token response missing access_token");
    // This is 100 × 366 days in seconds, 3,162,240,000; clamping expires_in to ± that value keeps
    // now + lifetime in range. Example: 3600 gives an expiry one hour after now, and a negative
    // value gives one already past.
    constexpr std::int64_t kCentury = std::int64_t{100} * 366 * 24 * 3600;
    auto lifetime = std::chrono::seconds(std::clamp(resp.expires_in, -kCentury, kCentury));
    tokenstore::Token token{resp.access_token, resp.refresh_token, now + lifetime, resp.scope};
    // Only with a previous token are an empty refresh_token and an empty scope filled from it; the
    // access token and expiry are always the new ones.
    if (previous != nullptr) {
        if (token.refresh_token.empty()) token.refresh_token = previous->refresh_token;
        if (token.scope.empty()) token.scope = previous->scope;
    }
    return token;
}

Error decodeError(int status, std::string_view body) {
    // The server's JSON form with "error" and "error_description" is preferred. A body that is
    // empty, not JSON, not an object, or without a non-empty string "error" falls through to the
    // status text plus the trimmed raw body.
    if (!body.empty()) {
        auto v = jsonio::parse_json(body, jsonio::kMaxDecodedAnswerBytes);
        if (v && v->is_object()) {
            auto err = v->find("error");
            if (err != v->end() && err->is_string() && !err->get<std::string>().empty()) {
                auto desc = v->find("error_description");
                if (desc != v->end() && desc->is_string() && !desc->get<std::string>().empty())
                    return Error(fmt::format("api {}: {} — {}", status, err->get<std::string>(),
                                             desc->get<std::string>()));
                return Error(fmt::format("api {}: {}", status, err->get<std::string>()));
            }
        }
    }
    return Error(fmt::format("api {} {}: {}", status, http::StatusText(status), trim(body)));
}

Client::Client(std::string host, std::string user_agent, std::unique_ptr<http::Client> http_client,
               tokenstore::Store* store)
    : host_(std::move(host)), user_agent_(std::move(user_agent)),
      http_client_(std::move(http_client)), store_(store) {}

Result<std::unique_ptr<Client>> Client::New(std::string host, std::string user_agent,
                                            std::unique_ptr<http::Client> http_client,
                                            tokenstore::Store* store) {
    // Checked before normalisation, so an empty host is reported as missing rather than as an
    // invalid URL.
    if (host.empty()) return fail("apiclient: host required");
    if (store == nullptr) return fail("apiclient: token store required");
    host = QUON_TRY(NormalizeHost(host));
    if (!http_client) http_client = std::make_unique<http::Client>(std::chrono::seconds(30));
    if (user_agent.empty()) user_agent = "quon-cli/dev";
    return std::unique_ptr<Client>(
        new Client(std::move(host), std::move(user_agent), std::move(http_client), store));
}

Result<tokenstore::Token> Client::keep(Result<tokenstore::Token> found) {
    // A token the store does not have means the user is not signed in.
    if (!found && found.error().is(ErrorId::not_found)) return fail(ErrNotAuthenticated());
    // A store failure other than not_found is returned as it is; nothing is cached then, so a
    // later call asks the store again.
    auto token = QUON_TRY(std::move(found));
    std::lock_guard lock(mu_);
    // Another caller may have cached a token (for example one that refresh stored) while the store
    // was read; that cached token is kept and returned instead.
    if (!token_) token_ = std::move(token);
    return *token_;
}

Result<std::string> Client::AccessToken() {
    return QUON_TRY(CurrentToken()).access_token;
}

TokenLookup::TokenLookup(Result<std::string> known) : state_(std::make_shared<State>()) {
    state_->token = std::move(known);
}

TokenLookup::TokenLookup(tokenstore::PendingToken pending, Accept accept)
    : state_(std::make_shared<State>()) {
    state_->pending.emplace(std::move(pending));
    state_->accept = std::move(accept);
}

Result<std::string> TokenLookup::get(const Context& ctx) const {
    std::lock_guard lock(state_->mu);
    // Only the first caller finishes the pending lookup. Its result, token or error, is cached in
    // the shared state, so every copy and every later call gets the same answer without asking the
    // store again.
    if (!state_->token) {
        state_->token = state_->accept(state_->pending->finish(ctx));
        state_->pending.reset();
    }
    return *state_->token;
}

Error TokenLookup::failureToReport(const Error& failure) const {
    auto known = get();
    return known ? failure : known.error();
}

Result<http::Headers> TokenLookup::authorization(const Context& ctx) const {
    std::string token = QUON_TRY(get(ctx));
    return http::Headers{{"Authorization", "Bearer " + token}};
}

TokenLookup Client::LookUpToken() {
    {
        std::lock_guard lock(mu_);
        // A token already cached gives a finished lookup, so no store round trip starts.
        if (token_) return TokenLookup(token_->access_token);
    }
    // The acceptor captures this, so the Client must outlive every copy of the returned lookup;
    // what the store finds is cached through keep.
    return TokenLookup(store_->StartGet(HostKey(host_)),
                       [this](Result<tokenstore::Token> found) -> Result<std::string> {
                           return QUON_TRY(keep(std::move(found))).access_token;
                       });
}

Result<tokenstore::Token> Client::CurrentToken() {
    {
        std::lock_guard lock(mu_);
        if (token_) return *token_;
    }
    return keep(store_->Get(HostKey(host_)));
}

Result<http::Response> Client::send(const Context& ctx, std::string_view method,
                                    std::string_view path, const std::string* body,
                                    const ReceiveProgress& progress) {
    http::Request req;
    req.method = std::string(method);
    req.url = is_whole_url(path) ? std::string(path) : host_ + std::string(path);
    if (body != nullptr) {
        req.body = *body;
        // Bodies such as `auth refresh`'s hold secrets meant for this API
        // only, and a 307 or 308 would send them on.
        req.redirects = http::Redirects::same_origin;
    }
    req.headers.push_back({"Accept", "application/json"});
    req.headers.push_back({"User-Agent", user_agent_});
    if (body != nullptr) req.headers.push_back({"Content-Type", "application/json"});

    // The token belongs to the configured host: a whole URL that points
    // anywhere else is sent without it.
    TokenLookup token = LookUpToken();
    // The lambda holds token and ctx by reference. That is valid because Do runs before send
    // returns, and it lets the lookup finish while the connection is being made.
    if (!is_whole_url(path) || http::SameOrigin(req.url, host_))
        req.late_headers = [&] { return token.authorization(ctx); };
    else
        QUON_TRY(token.get());
    // Without an add callback the request keeps the HTTP client's usual body limit and uses no
    // sink.
    if (!progress.add) return tokenFirst(http_client_->Do(ctx, req), token);

    // A bulk answer (a database export) is kept by the HTTP client like any
    // other, without trusting an announced length for the room it takes, but
    // under a limit eight times the usual one: the export of a million
    // contacts is more than the usual limit. The pieces of a 2xx answer are
    // announced to `progress` as they come.
    constexpr std::size_t kBulkFactor = 8;
    const std::size_t usual = http_client_->body_limit();
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // Example: a usual limit of 64 MiB gives 512 MiB. A limit above max/8 would overflow when
    // multiplied, so the largest size_t is used instead.
    req.body_limit = usual > most / kBulkFactor ? most : usual * kBulkFactor;
    bool success = false;
    http::BodySink sink;
    // Records whether the status is 2xx, so start is called once and add only for a successful
    // answer; an error answer's pieces are never reported.
    sink.accept = [&](int status, const http::Headers& headers) {
        success = status >= 200 && status <= 299;
        if (success && progress.start) progress.start(announcedSize(headers));
        return false;
    };
    sink.kept = [&](std::size_t bytes) {
        if (success) progress.add(bytes);
    };
    return tokenFirst(http_client_->Do(ctx, req, &sink), token);
}

Result<http::Response> Client::exchange(const Context& ctx, std::string_view method,
                                        std::string_view path, const std::string* body,
                                        const ReceiveProgress& progress) {
    http::Response resp = QUON_TRY(send(ctx, method, path, body, progress));
    // Only one renewal is made: a second 401 is not retried and falls through to the status check
    // below.
    if (resp.status == 401) {
        QUON_TRY(refresh(ctx));
        resp = QUON_TRY(send(ctx, method, path, body, progress));
    }
    if (resp.status < 200 || resp.status > 299) return fail(decodeError(resp.status, resp.body));
    return resp;
}

Status Client::DoJSON(const Context& ctx, std::string_view method, std::string_view path,
                      const nlohmann::json* body, nlohmann::json* out) {
    std::optional<std::string> text;
    if (body != nullptr)
        text = QUON_TRY(
            wrap_error(jsonio::encode(*body, jsonio::Layout::compact), "apiclient: marshal body"));
    http::Response resp = QUON_TRY(exchange(ctx, method, path, text ? &*text : nullptr, {}));
    // A null out skips decoding, and a body of only whitespace also leaves out untouched.
    if (out == nullptr || trim(resp.body).empty()) return {};
    auto value = jsonio::parse_json_first(resp.body, jsonio::kMaxDecodedAnswerBytes);
    if (!value) return fail(value.error().wrap("apiclient: decode response"));
    *out = std::move(*value);
    return {};
}

Status Client::DoJSONText(const Context& ctx, std::string_view method, std::string_view path,
                          const std::string* body, nlohmann::ordered_json* out) {
    http::Response resp = QUON_TRY(exchange(ctx, method, path, body, {}));
    if (out == nullptr || trim(resp.body).empty()) return {};
    auto value = jsonio::parse_json_first_ordered(resp.body, jsonio::kMaxDecodedAnswerBytes);
    if (!value) return fail(value.error().wrap("apiclient: decode response"));
    *out = std::move(*value);
    return {};
}

Result<std::string> Client::DoText(const Context& ctx, std::string_view method,
                                   std::string_view path, const std::string* body,
                                   const ReceiveProgress& progress) {
    // exchange has already turned a non-2xx status into an error, so only a 2xx body reaches the
    // caller.
    http::Response resp = QUON_TRY(exchange(ctx, method, path, body, progress));
    return std::move(resp.body);
}

Result<http::Response> Client::DoRaw(const Context& ctx, std::string_view method,
                                     std::string_view path, const std::string* body) {
    // Unlike exchange, no status check follows: any status, including a second 401, comes back as
    // a response.
    http::Response resp = QUON_TRY(send(ctx, method, path, body, {}));
    if (resp.status == 401) {
        QUON_TRY(refresh(ctx));
        resp = QUON_TRY(send(ctx, method, path, body, {}));
    }
    return resp;
}

Status Client::refresh(const Context& ctx) {
    tokenstore::Token previous;
    {
        std::lock_guard lock(mu_);
        if (!token_ || token_->refresh_token.empty()) return fail(ErrTokenRefreshFailed());
        // Copied so that mu_ is not held during the network round trip; previous also supplies the
        // refresh token and scope that TokenFromResp may keep.
        previous = *token_;
    }
    nlohmann::ordered_json body = {{"grant_type", "refresh_token"},
                                   {"refresh_token", previous.refresh_token}};
    http::Request req;
    req.method = "POST";
    req.url = host_ + std::string(kTokenPath);
    req.body = QUON_TRY(jsonio::encode(body, jsonio::Layout::compact));
    req.headers = {{"Content-Type", "application/json"},
                   {"Accept", "application/json"},
                   {"User-Agent", user_agent_}};
    // The body carries the refresh token, so redirects are kept to the same origin.
    req.redirects = http::Redirects::same_origin;
    auto resp = http_client_->Do(ctx, req);
    if (!resp) return fail(resp.error().wrap("apiclient: refresh"));
    // Any status other than exactly 200 counts as a failure, and the server's body is not
    // reported.
    if (resp->status != 200) return fail(ErrTokenRefreshFailed());
    TokenResp answer =
        QUON_TRY(wrap_error(DecodeTokenResp(resp->body), "apiclient: decode refresh"));
    auto fresh = TokenFromResp(answer, &previous);
    // An answer without an access token gives the same generic refresh failure.
    if (!fresh) return fail(ErrTokenRefreshFailed());
    {
        std::lock_guard lock(mu_);
        // Cached before it is persisted, so this process uses the renewed token even if the store
        // write below fails; that failure still fails the call.
        token_ = *fresh;
    }
    QUON_TRY(
        wrap_error(store_->Set(HostKey(host_), &*fresh), "apiclient: persist refreshed token"));
    return {};
}

} // namespace quon::pkg::apiclient
