#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/http/url.hpp"
#include "pkg/oauth/pages.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quon::sandbox {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);

// The backend's error shape: {"error": ..., "error_description": ...}.
void send_error(httplib::Response& res, int status, std::string_view error,
                std::string_view description);

// The page a list request asks for: `limit` (`fallback` when absent, not a
// number or below 1; at most `max_limit`) and `offset` (0 when absent or
// negative).
struct PageRequest {
    std::int64_t limit;
    std::int64_t offset;
};
PageRequest page_request(const httplib::Request& req, std::int64_t fallback,
                         std::int64_t max_limit);
// The rows of that page, as a JSON array.
nlohmann::ordered_json page_of(const std::vector<nlohmann::ordered_json>& rows,
                               const PageRequest& page);

// The /api/v1 failure shape: {"success": false, "error": message}.
void send_failure(httplib::Response& res, int status, std::string_view message);
// A 404 failure "WHAT not found".
void send_not_found(httplib::Response& res, std::string_view what);

// The request body as a JSON object, or nullopt when it is anything else.
std::optional<nlohmann::json> json_object_body(const httplib::Request& req);
// The same keeping the members in their order, for bodies stored or echoed.
std::optional<nlohmann::ordered_json> ordered_object_body(const httplib::Request& req);
// As ordered_object_body; answers 400 "body must be a JSON object" and
// gives nullopt when the body is anything else.
std::optional<nlohmann::ordered_json> object_body(const httplib::Request& req,
                                                  httplib::Response& res);

// The n-th capture of the route's pattern, as text or as a decimal integer
// (nullopt when it is not one or does not fit 64 bits).
std::string path_text(const httplib::Request& req, std::size_t n = 1);
std::optional<std::int64_t> path_int(const httplib::Request& req, std::size_t n = 1);

// ASCII lower case, for matching header values and search filters.
std::string ascii_lower(std::string_view text);

// The first value of a query parameter, form-decoded ("+" is a space, which
// httplib's own parser leaves alone); nullopt when absent.
std::optional<std::string> query_param(const httplib::Request& req, std::string_view key);
// As query_param, with an absent parameter read as the empty text.
std::string query_text(const httplib::Request& req, std::string_view key);

// A decimal query parameter; `fallback` when absent or not an integer.
std::int64_t query_int(const httplib::Request& req, const std::string& key, std::int64_t fallback);

// The same escaping as quon's own loopback pages.
inline std::string html_escape(std::string_view text) {
    return pkg::oauth::htmlEscape(text);
}

// Form-URL encoding of one query value.
using pkg::http::QueryEscape;

} // namespace quon::sandbox
