/*
 * Wraps an API handler so it only runs for an authenticated caller. The bearer token is resolved
 * to a Principal inside the store's lock, and both a missing and an unrecognised token end in a
 * 401 without calling the handler.
 */
#include "sandbox/infra/api.hpp"

#include "sandbox/infra/http.hpp"

namespace quon::sandbox {

httplib::Server::Handler authed(App& app, ApiHandler handler) {
    // The lambda captures app by reference, so the App must outlive the server that holds this
    // handler.
    return
        [&app, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            auto token = bearer_token(req);
            if (token.empty()) {
                send_error(res, 401, "unauthorized", "missing bearer token");
                return;
            }
            auto principal = app.store.with([&](State& s) { return authenticate(app, s, token); });
            if (!principal) {
                send_error(res, 401, "unauthorized", "access token is invalid, expired or revoked");
                return;
            }
            handler(req, res, *principal);
        };
}

} // namespace quon::sandbox
