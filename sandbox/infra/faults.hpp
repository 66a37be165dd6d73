#pragma once

#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

// Fault rules from the control surface: a list of rule objects (or one).
Result<std::vector<FaultRule>> parse_faults(const nlohmann::json& value);

// Runs before routing: records the request and applies the first fault rule
// that matches it (a cut of the real answer is left to post_route). Requests
// to the control surface itself are left alone.
httplib::Server::HandlerResponse pre_route(App& app, const httplib::Request& req,
                                           httplib::Response& res);

// Runs after routing: applies a cut that pre_route left for the real answer.
void post_route(const httplib::Request& req, httplib::Response& res);

} // namespace quon::sandbox
