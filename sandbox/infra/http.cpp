/*
 * Helpers shared by the sandbox's route handlers for writing JSON answers and reading requests:
 * body parsing, regex path captures, and query parameters decoded from the raw target. Answers
 * come in two error shapes: send_error for the OAuth-style backend and send_failure for /api/v1.
 * object_body pairs parsing with the 400 answer, so a handler only has to check the optional.
 * page_request and page_of work as a pair: the first turns limit and offset into a bounded
 * PageRequest, and the second cuts that window out of a row list.
 */
#include "sandbox/infra/http.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace quon::sandbox {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    // dump() of an ordered_json writes members in insertion order, so keys appear in the order the
    // caller built them.
    res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, std::string_view error,
                std::string_view description) {
    send_json(res, status, {{"error", error}, {"error_description", description}});
}

void send_failure(httplib::Response& res, int status, std::string_view message) {
    send_json(res, status, {{"success", false}, {"error", message}});
}

void send_not_found(httplib::Response& res, std::string_view what) {
    send_failure(res, 404, fmt::format("{} not found", what));
}

std::optional<nlohmann::json> json_object_body(const httplib::Request& req) {
    // With exceptions off, malformed text gives a discarded value instead of throwing; that value,
    // and any non-object including an empty body, fails the is_object check.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

std::optional<nlohmann::ordered_json> ordered_object_body(const httplib::Request& req) {
    auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

std::optional<nlohmann::ordered_json> object_body(const httplib::Request& req,
                                                  httplib::Response& res) {
    auto body = ordered_object_body(req);
    if (!body) send_failure(res, 400, "body must be a JSON object");
    return body;
}

std::string path_text(const httplib::Request& req, std::size_t n) {
    // Capture 0 is the whole match, so the default n of 1 is the first group; an index past the
    // captures gives empty text.
    return n < req.matches.size() ? req.matches[n].str() : std::string();
}

std::optional<std::int64_t> path_int(const httplib::Request& req, std::size_t n) {
    auto text = path_text(req, n);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text, a leading '+', trailing characters or a value beyond 64 bits all fail here; "-7"
    // passes as -7.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Taking each byte as unsigned char keeps bytes above 127 from being read as negative; they
    // pass through unchanged.
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // Two hex digits make one byte, high digit first: "%2F" gives 2*16+15 = 47, a slash. A
            // '%' that fails the check above is copied as is.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> query_param(const httplib::Request& req, std::string_view key) {
    // The raw target is split here, not httplib's parsed params, so that '+' is decoded to a
    // space.
    std::string_view target = req.target;
    auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    auto query = target.substr(q + 1);
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        // Without another '&' this pair is the last one, so the loop ends after it.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        auto eq = pair.find('=');
        // Keys are decoded before comparing, and the first matching pair wins: for "?a=1&a=2" the
        // answer is "1".
        if (form_decode(pair.substr(0, eq)) != key) continue;
        // A bare key such as "?flag" counts as present, with empty text.
        return eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::string query_text(const httplib::Request& req, std::string_view key) {
    return query_param(req, key).value_or(std::string{});
}

std::int64_t query_int(const httplib::Request& req, const std::string& key, std::int64_t fallback) {
    auto param = query_param(req, key);
    if (!param) return fallback;
    const auto& text = *param;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A partly numeric value falls back too: "12abc" gives fallback, not 12.
    if (ec != std::errc{} || ptr != text.data() + text.size()) return fallback;
    return value;
}

PageRequest page_request(const httplib::Request& req, std::int64_t fallback,
                         std::int64_t max_limit) {
    auto limit = query_int(req, "limit", fallback);
    // For example, limit=0 or limit=-5 takes fallback. The min below then caps both a given limit
    // and the fallback, so limit=500 with max_limit 100 gives 100, and offset=-3 becomes 0.
    if (limit <= 0) limit = fallback;
    return {std::min(limit, max_limit), std::max<std::int64_t>(query_int(req, "offset", 0), 0)};
}

nlohmann::ordered_json page_of(const std::vector<nlohmann::ordered_json>& rows,
                               const PageRequest& page) {
    auto out = nlohmann::ordered_json::array();
    const auto total = static_cast<std::int64_t>(rows.size());
    // An offset at or past the end gives an empty array; with 25 rows, offset 20 and limit 10 copy
    // rows 20 to 24.
    for (auto i = page.offset; i < total && i < page.offset + page.limit; ++i)
        out.push_back(rows[static_cast<std::size_t>(i)]);
    return out;
}

} // namespace quon::sandbox
