#include "pkg/oauth/loopback.hpp"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <system_error>

#include "base/files.hpp"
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

// Decides what a redirect means; the order of the rules matters (a forged
// redirect is reported as such even when it also carries an error).
Answer answer(std::string_view expected_state, const httplib::Params& query) {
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

// Only the URL's query counts; a form body never stands in for it. Values
// are form-decoded ('+' is a space), as authorization servers send them.
httplib::Params query_of(const httplib::Request& req) {
    httplib::Params params;
    auto mark = req.target.find('?');
    if (mark == std::string::npos) return params;
    std::string_view rest = std::string_view(req.target).substr(mark + 1);
    while (!rest.empty()) {
        std::string_view pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        std::string key(pair.substr(0, eq));
        std::string value(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        params.emplace(httplib::detail::decode_url(key, true),
                       httplib::detail::decode_url(value, true));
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
        if (!serving.joinable()) return;
        srv->stop();
        srv->close_idle();
        // Requests in progress get the grace to finish (so a browser still
        // receives the page its handler produced); anything left is cut off.
        if (served.wait_for(shutdown_grace) != std::future_status::ready) srv->abort_all();
        serving.join();
    });
}

Result<std::unique_ptr<Loopback>> StartLoopback(std::string_view state) {
    std::unique_ptr<Loopback> lb(new Loopback(state));
    lb->srv = std::make_unique<CallbackServer>(header_read_limit);
    CallbackServer& srv = *lb->srv;

    auto handler = [raw = lb.get()](const httplib::Request& req, httplib::Response& res) {
        Answer a = answer(raw->state, query_of(req));
        res.status = a.status;
        res.set_content(a.page, "text/html; charset=utf-8");
        // The response goes out when the handler returns; the shutdown grace
        // lets it reach the browser even if Wait returns first.
        raw->deliver(std::move(a.result));
    };
    srv.Get("/callback", handler)
        .Post("/callback", handler)
        .Put("/callback", handler)
        .Patch("/callback", handler)
        .Delete("/callback", handler)
        .Options("/callback", handler);
    srv.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (res.status != 404) return httplib::Server::HandlerResponse::Unhandled;
            res.set_content("404 page not found\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    srv.set_address_family(AF_INET);
    // Children started later (the browser opener) must not inherit the
    // listener and keep the port open after the receiver is gone.
    srv.set_socket_options([](socket_t sock) {
        httplib::default_socket_options(sock);
        ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    });

    errno = 0;
    int port = srv.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::string reason = errno != 0 ? errno_text(errno) : "no usable address";
        return fail("bind loopback: listen tcp 127.0.0.1:0: {}", reason);
    }
    lb->port = port;

    std::promise<void> done;
    lb->served = done.get_future();
    try {
        lb->serving = std::thread([&srv, done = std::move(done)]() mutable {
            srv.listen_after_bind();
            done.set_value();
        });
    } catch (const std::system_error& e) {
        return fail("bind loopback: start server: {}", e.what());
    }
    // stop() only works on a running server, so the shutdown must not race
    // the start of the accept loop.
    while (!srv.is_running() &&
           lb->served.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    return lb;
}

} // namespace quon::pkg::oauth
