// Two generated lists that exercise the other page shapes that
// `quon api --paginate` follows: a bare array paged by `page`, and
// {"data": [...], "next": URL} paged by an opaque cursor.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "sandbox/infra/api.hpp"
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

constexpr std::int64_t default_page_size = 100;
constexpr std::int64_t max_page_size = 1000;

// A missing, zero or negative size falls back to 100 and a size above 1000 is cut to 1000, e.g.
// per_page=5000 gives 1000.
std::int64_t page_size(const httplib::Request& req, const char* key) {
    auto n = query_int(req, key, default_page_size);
    return n <= 0 ? default_page_size : std::min(n, max_page_size);
}

constexpr std::array<std::string_view, 4> kinds = {"call", "sms", "email", "webhook"};

// Item i (counting from 1) is made on demand, so a hundred thousand of them
// cost no memory.
ordered_json item(std::int64_t i) {
    return {{"id", i},
            {"name", fmt::format("Item {:06}", i)},
            {"kind", kinds[static_cast<std::size_t>(i) % kinds.size()]},
            {"value", (i * 37) % 1000}};
}

// from and to are zero-based offsets with to excluded, while the ids made are one-based:
// items_between(0, 3) gives ids 1, 2 and 3.
ordered_json items_between(std::int64_t from, std::int64_t to) {
    auto out = ordered_json::array();
    for (auto i = from; i < to; ++i)
        out.push_back(item(i + 1));
    return out;
}

void items(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto per_page = page_size(req, "per_page");
    // Pages count from 1 and any lower page reads as page 1. With total 250 and per_page 100, page
    // 3 gives 50 items and page 4 starts at total and gives an empty array; the bare array carries
    // no total or next link.
    auto page = std::max<std::int64_t>(query_int(req, "page", 1), 1);
    auto total = static_cast<std::int64_t>(app.options.items);
    auto from = std::min(total, (page - 1) * per_page);
    send_json(res, 200, items_between(from, std::min(total, from + per_page)));
}

std::string encode_cursor(std::int64_t offset) {
    // The cursor is the text "o:" plus the offset in base64url, so the server keeps no cursor
    // state.
    return base64url_encode(fmt::format("o:{}", offset));
}

std::optional<std::int64_t> decode_cursor(const std::string& cursor) {
    auto text = base64url_decode(cursor);
    if (!text || !text->starts_with("o:")) return std::nullopt;
    std::int64_t offset = 0;
    // The digits after "o:" must fill the rest of the text and be non-negative; "o:" alone,
    // trailing characters or a minus sign make the cursor invalid.
    auto [ptr, ec] = std::from_chars(text->data() + 2, text->data() + text->size(), offset);
    if (ec != std::errc{} || ptr != text->data() + text->size() || offset < 0) {
        return std::nullopt;
    }
    return offset;
}

void feed(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto limit = page_size(req, "limit");
    std::int64_t offset = 0;
    // Without a cursor the feed starts at offset 0; a cursor that is present but does not decode
    // answers 400 instead of starting over.
    if (query_param(req, "cursor")) {
        auto decoded = decode_cursor(query_text(req, "cursor"));
        if (!decoded) {
            send_error(res, 400, "invalid_request", "invalid cursor");
            return;
        }
        offset = *decoded;
    }
    auto total = static_cast<std::int64_t>(app.options.items);
    auto from = std::min(total, offset);
    auto to = std::min(total, from + limit);
    ordered_json body = {{"data", items_between(from, to)}};
    // next is given only while items remain and repeats the limit, so following it keeps the page
    // size; the last page has no next key.
    if (to < total) {
        body["next"] = fmt::format("{}/api/v1/sandbox/feed?cursor={}&limit={}", app.base_url,
                                   encode_cursor(to), limit);
    }
    send_json(res, 200, body);
}

} // namespace

void add_paging_routes(httplib::Server& server, App& app) {
    server.Get("/api/v1/sandbox/items",
               authed(app, [&app](const auto& req, auto& res, const auto& p) {
                   items(app, req, res, p);
               }));
    server.Get(
        "/api/v1/sandbox/feed",
        authed(app, [&app](const auto& req, auto& res, const auto& p) { feed(app, req, res, p); }));
}

} // namespace quon::sandbox
