#include "pkg/oauth/loopback.hpp"

#include <map>

#include "pkg/http/url.hpp"
#include "pkg/oauth/callback_server.hpp"
#include "pkg/oauth/pages.hpp"

namespace quon::pkg::oauth {

namespace {

using namespace std::chrono_literals;

constexpr auto header_read_limit = 5s;
constexpr auto shutdown_grace = 2s;
constexpr auto default_wait = 5min;
// How often Wait looks at the context: Ctrl-C must feel immediate.
constexpr auto cancel_poll = 20ms;

struct Answer {
    int status;
    std::string page;
    CodeResult result;
};

Answer failure(std::string_view heading, std::string_view message, std::string error) {
    return {400, errorPage(heading, message), CodeResult{"", Error(std::move(error))}};
}

using Query = std::multimap<std::string, std::string>;

// Decides what a redirect means; the order of the rules matters (a forged
// redirect is reported as such even when it also carries an error).
Answer answer(std::string_view expected_state, const Query& query) {
    auto first = [&](const std::string& key) {
        auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    std::string code = first("code");
    std::string error = first("error");
    std::string description = first("error_description");

    if (!expected_state.empty() && first("state") != expected_state) {
        return failure("State mismatch",
                       "The state parameter returned by the server did not match. This can "
                       "happen if you opened the link more than once.",
                       "oauth: state mismatch");
    }
    if (!error.empty()) {
        return failure("Authorization failed", fmt::format("{} — {}", error, description),
                       fmt::format("oauth: {} — {}", error, description));
    }
    if (!code.empty()) return {200, successPage(), CodeResult{code, std::nullopt}};
    return failure("Missing code",
                   "No authorization code was returned. Try running quon auth login again.",
                   "oauth: missing code in callback");
}

// Only the URL's query counts; a body is never even read. Values are
// form-decoded ('+' is a space), as authorization servers send them; a
// broken %-escape is kept as sent.
Query parseQuery(std::string_view rest) {
    Query params;
    while (!rest.empty()) {
        std::string_view pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        auto decode = [](std::string_view text) {
            return http::QueryUnescape(text).value_or(std::string(text));
        };
        params.emplace(decode(pair.substr(0, eq)),
                       decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1)));
    }
    return params;
}

} // namespace

Loopback::Loopback(std::string_view expected_state) : state(expected_state) {}

Loopback::~Loopback() {
    Close();
}

std::string Loopback::URL() const {
    return fmt::format("http://127.0.0.1:{}/callback", port);
}

void Loopback::deliver(CodeResult result) {
    std::lock_guard lock(result_mu);
    if (resultCh) return;
    resultCh = std::move(result);
    result_cv.notify_all();
}

Result<std::string> Loopback::Wait(const Context& ctx,
                                   std::chrono::steady_clock::duration timeout) {
    if (timeout <= timeout.zero()) timeout = default_wait;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Result<std::string> outcome = fail("oauth: timed out waiting for browser callback");
    {
        std::unique_lock lock(result_mu);
        while (true) {
            if (resultCh) {
                if (resultCh->Err) {
                    outcome = std::unexpected(*resultCh->Err);
                } else {
                    outcome = resultCh->Code;
                }
                break;
            }
            if (auto err = ctx.err()) {
                outcome = std::unexpected(*err);
                break;
            }
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            result_cv.wait_until(lock, std::min(deadline, now + cancel_poll));
        }
    }
    shutdown();
    return outcome;
}

void Loopback::Close() {
    shutdown();
}

void Loopback::shutdown() {
    std::call_once(once, [this] {
        // Connections already open get the grace to send their request and
        // receive its page (a reload or a second tab); anything left is cut off.
        if (srv) srv->shutdown(shutdown_grace);
    });
}

Result<std::unique_ptr<Loopback>> StartLoopback(std::string_view state) {
    std::unique_ptr<Loopback> lb(new Loopback(state));
    CallbackServer::Options options;
    options.path = "/callback";
    options.header_limit = header_read_limit;
    // Any method; the page goes out before the result is handed over.
    options.handler = [raw = lb.get()](std::string_view query) {
        Answer a = answer(raw->state, parseQuery(query));
        return Reply{a.status, "text/html; charset=utf-8", std::move(a.page),
                     [raw, result = std::move(a.result)] { raw->deliver(result); }};
    };
    lb->srv = QUON_TRY(wrap_error(CallbackServer::Start(std::move(options)), "bind loopback"));
    lb->port = lb->srv->port();
    return lb;
}

} // namespace quon::pkg::oauth
