#pragma once

#include <functional>

#include <httplib.h>

#include "sandbox/infra/app.hpp"
#include "sandbox/infra/tokens.hpp"

namespace quon::sandbox {

using ApiHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const Principal&)>;

// Wraps an /api/v1 handler so that it runs only for a valid bearer token;
// anything else gets the backend's 401 answer.
httplib::Server::Handler authed(App& app, ApiHandler handler);

} // namespace quon::sandbox
