/*
 * Small HTTP helpers for the sandbox handlers: JSON and OAuth-style error replies, lenient reading
 * of JSON bodies and integer query parameters, and escaping of text for HTML and for URLs.
 */
#include "sandbox/http.hpp"

#include <charconv>

#include <fmt/format.h>

namespace quon::sandbox {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, std::string_view error,
                std::string_view description) {
    // The body has the "error" and "error_description" members of OAuth error replies.
    send_json(res, status, {{"error", error}, {"error_description", description}});
}

std::optional<nlohmann::json> json_object_body(const httplib::Request& req) {
    // Parses without exceptions; invalid JSON is discarded and, like arrays or scalars, gives
    // nullopt.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

std::int64_t query_int(const httplib::Request& req, const std::string& key, std::int64_t fallback) {
    if (!req.has_param(key)) return fallback;
    auto text = req.get_param_value(key);
    std::int64_t value = 0;
    // The whole text must be a number: "12abc", an empty value, a leading '+' or an overflowing
    // value all give the fallback.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return fallback;
    return value;
}

// Escapes both quote kinds, so the result fits in HTML text and in quoted attribute values.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string url_encode(std::string_view text) {
    std::string out;
    // Bytes are read as unsigned so values of 0x80 and above format as two hex digits; UTF-8 "é"
    // becomes %C3%A9.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            // Space becomes '+', as in form encoding, while '+' itself is sent as %2B.
            out.push_back('+');
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

} // namespace quon::sandbox
