// Campaign list and detail over the seeded `campaigns` collection.
#include <algorithm>
#include <charconv>

#include "sandbox/api.hpp"
#include "sandbox/http.hpp"
#include "sandbox/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// Page size used when limit is missing, zero or negative; max_limit caps larger requests.
constexpr std::int64_t default_limit = 50;
constexpr std::int64_t max_limit = 100;

std::string lower(std::string s) {
    // Only ASCII A to Z are folded; bytes from 0x80 up pass through unsigned char unchanged, so
    // the search ignores case only for ASCII letters.
    std::ranges::transform(s, s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

// An empty filter or "all" lets everything through.
bool passes(const ordered_json& c, const char* key, const std::string& filter) {
    // A campaign missing the key reads as empty, so it passes only an empty or "all" filter.
    return filter.empty() || filter == "all" || c.value(key, "") == filter;
}

void list(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto limit = query_int(req, "limit", default_limit);
    if (limit <= 0) limit = default_limit;
    limit = std::min(limit, max_limit);
    auto offset = std::max<std::int64_t>(query_int(req, "offset", 0), 0);
    auto status = query_text(req, "status");
    auto type = query_text(req, "type");
    // An empty search matches every name, since finding an empty string returns 0.
    auto search = lower(query_text(req, "search"));

    auto matching = app.store.with([&](State& s) {
        std::vector<ordered_json> out;
        for (const auto& c : s.data.value("campaigns", ordered_json::array())) {
            if (passes(c, "status", status) && passes(c, "type", type) &&
                lower(c.value("name", "")).find(search) != std::string::npos) {
                out.push_back(c);
            }
        }
        return out;
    });
    // Sorted by id, highest first; a campaign without an id sorts as 0.
    std::ranges::sort(matching, std::greater{},
                      [](const ordered_json& c) { return c.value("id", std::int64_t{0}); });

    auto page = ordered_json::array();
    // total counts all matches before paging; for example, 120 matches with offset 100 and limit
    // 50 return items 100 to 119 with total 120, and an offset past the end returns an empty page.
    auto total = static_cast<std::int64_t>(matching.size());
    for (auto i = offset; i < total && i < offset + limit; ++i)
        page.push_back(matching[i]);
    send_json(res, 200,
              {{"success", true},
               {"data", {{"campaigns", std::move(page)}, {"total", total}}},
               {"limit", limit},
               {"offset", offset}});
}

void view(App& app, const httplib::Request& req, httplib::Response& res, const Principal&) {
    auto text = req.matches[1].str();
    std::int64_t id = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Text the route accepts but that overflows int64, such as twenty digits, fails here and gets
    // the same 404 as an unknown id.
    if (ec != std::errc{} || ptr != text.data() + text.size()) {
        send_json(res, 404, {{"success", false}, {"error", "campaign not found"}});
        return;
    }
    auto found = app.store.with([&](State& s) -> std::optional<ordered_json> {
        for (const auto& c : s.data.value("campaigns", ordered_json::array())) {
            // The first campaign with that id wins; a campaign without an id matches only id 0.
            if (c.value("id", std::int64_t{0}) == id) return c;
        }
        return std::nullopt;
    });
    if (!found) {
        send_json(res, 404, {{"success", false}, {"error", "campaign not found"}});
        return;
    }
    send_json(res, 200, {{"success", true}, {"data", *found}});
}

} // namespace

// The handlers capture app by reference, so app must outlive the server.
void add_campaign_routes(httplib::Server& server, App& app) {
    server.Get("/api/v1/campaigns", authed(app, [&app](const auto& req, auto& res, const auto& p) {
                   list(app, req, res, p);
               }));
    server.Get(
        R"(/api/v1/campaigns/(-?\d+))",
        authed(app, [&app](const auto& req, auto& res, const auto& p) { view(app, req, res, p); }));
}

} // namespace quon::sandbox
