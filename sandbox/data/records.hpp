#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/data/store.hpp"

// Small accessors over the seeded collections, for the messaging,
// analytics and webhook families.
namespace quon::sandbox {

// A member as an integer (0 when missing or not a number) or a text ("" when
// missing or not a text).
std::int64_t int_of(const nlohmann::ordered_json& o, std::string_view key);
std::string text_of(const nlohmann::ordered_json& o, std::string_view key);

// The named collection of the seed data, created empty when missing.
nlohmann::ordered_json& collection(State& s, const std::string& name);

// The n-th capture of the route's pattern, as text or as a decimal integer.
std::string path_text(const httplib::Request& req, std::size_t n = 1);
std::optional<std::int64_t> path_int(const httplib::Request& req, std::size_t n = 1);

// {"success": false, "error": "WHAT not found"} with status 404.
void send_not_found(httplib::Response& res, std::string_view what);

// The request body as a JSON object; answers 400 and gives nullopt otherwise.
std::optional<nlohmann::ordered_json> object_body(const httplib::Request& req,
                                                  httplib::Response& res);

} // namespace quon::sandbox
