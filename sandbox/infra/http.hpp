#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/http/url.hpp"
#include "pkg/oauth/pages.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quon::sandbox {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);

// The backend's error shape: {"error": ..., "error_description": ...}.
void send_error(httplib::Response& res, int status, std::string_view error,
                std::string_view description);

// The request body as a JSON object, or nullopt when it is anything else.
std::optional<nlohmann::json> json_object_body(const httplib::Request& req);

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
