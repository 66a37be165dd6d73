// Call records: the paginated list with its filters, the calls in progress,
// the most recent calls and one call in full.
#include <algorithm>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// These are the page sizes used when the query gives no limit; max_limit caps both routes.
constexpr std::int64_t default_page = 50;
constexpr std::int64_t default_recent = 20;
constexpr std::int64_t max_limit = 100;

// An empty search matches every call. Otherwise, any phone text containing the search as a
// substring matches, so "555" matches "+15551234".
bool matches_phone(const ordered_json& call, const std::string& search) {
    if (search.empty()) return true;
    return std::ranges::any_of(phone_texts(call), [&](const std::string& phone) {
        return phone.find(search) != std::string::npos;
    });
}

// Takes the list by value and moves each record into the JSON array.
ordered_json to_array(CallList calls) {
    auto out = ordered_json::array();
    for (auto& c : calls)
        out.push_back(std::move(c));
    return out;
}

void paginated(App& app, const httplib::Request& req, httplib::Response& res) {
    const auto [limit, offset] = page_request(req, default_page, max_limit);
    auto status = query_text(req, "status");
    // A campaign_id of 0 or below leaves campaigns unfiltered, because the filter below requires
    // campaign > 0.
    auto campaign = query_int(req, "campaign_id", 0);
    auto search = query_text(req, "search");

    auto calls = app.store.with([](State& s) { return all_calls(s); });
    // A call is kept only when it passes every filter that was given. Status must match exactly,
    // and search goes through matches_phone.
    std::erase_if(calls, [&](const ordered_json& c) {
        return (!status.empty() && text_of(c, "status") != status) ||
               (campaign > 0 && int_member(c, "campaign_id") != campaign) ||
               !matches_phone(c, search);
    });
    auto total = static_cast<std::int64_t>(calls.size());
    auto page = ordered_json::array();
    // Moves out the window from offset up to offset + limit, clipped to the filtered total. An
    // offset past the end gives an empty page.
    for (auto i = offset; i < total && i < offset + limit; ++i)
        page.push_back(std::move(calls[static_cast<std::size_t>(i)]));
    // Page figures come from integer division: limit 50 with offset 100 gives current_page 3, and
    // total 101 gives (101 + 49) / 50 = 3 pages. These divisions need a limit above zero from
    // page_request.
    ordered_json pagination = {{"total", total},
                               {"limit", limit},
                               {"offset", offset},
                               {"current_page", offset / limit + 1},
                               {"total_pages", (total + limit - 1) / limit},
                               {"has_next_page", offset + limit < total},
                               {"has_prev_page", offset > 0}};
    send_json(res, 200,
              {{"success", true},
               {"data", {{"calls", std::move(page)}, {"pagination", std::move(pagination)}}}});
}

// Keeps only calls that is_active_status accepts and reports how many there are.
void active(App& app, httplib::Response& res) {
    auto calls = app.store.with([](State& s) { return all_calls(s); });
    std::erase_if(calls,
                  [](const ordered_json& c) { return !is_active_status(text_of(c, "status")); });
    auto total = static_cast<std::int64_t>(calls.size());
    send_json(res, 200,
              {{"success", true}, {"data", to_array(std::move(calls))}, {"total", total}});
}

// Calls that have started, latest start first.
void recent(App& app, const httplib::Request& req, httplib::Response& res) {
    const auto limit = page_request(req, default_recent, max_limit).limit;
    auto calls = app.store.with([](State& s) { return all_calls(s); });
    // Calls without a start time go first, so the dereference in the sort key below always finds a
    // value.
    std::erase_if(calls, [](const ordered_json& c) { return !start_time_of(c); });
    // stable_sort keeps calls with equal start times in the order all_calls returned them.
    std::ranges::stable_sort(calls, std::greater{},
                             [](const ordered_json& c) { return *start_time_of(c); });
    // cmp_greater compares the unsigned size with the signed limit without mixed-sign conversion.
    if (std::cmp_greater(calls.size(), limit)) calls.resize(static_cast<std::size_t>(limit));
    send_json(res, 200,
              {{"success", true}, {"data", to_array(std::move(calls))}, {"limit", limit}});
}

void detail(App& app, const httplib::Request& req, httplib::Response& res) {
    // requested_call receives res. When it yields nothing, this handler returns without writing
    // anything itself.
    auto found = requested_call(app.store, req, res);
    if (!found) return;
    send_json(res, 200, {{"success", true}, {"data", std::move(found->call)}});
}

} // namespace

// The detail pattern accepts an optional minus sign, so negative ids also reach detail. The
// literal paths such as /paginated and /active contain no digits, so they never match that
// pattern.
void add_call_routes(httplib::Server& server, App& app) {
    server.Get(
        "/api/v1/calls/paginated",
        authed(app, [&app](const auto& req, auto& res, const auto&) { paginated(app, req, res); }));
    server.Get("/api/v1/calls/active",
               authed(app, [&app](const auto&, auto& res, const auto&) { active(app, res); }));
    server.Get("/api/v1/calls/recent", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   recent(app, req, res);
               }));
    server.Get(
        R"(/api/v1/calls/(-?\d+))",
        authed(app, [&app](const auto& req, auto& res, const auto&) { detail(app, req, res); }));
}

} // namespace quon::sandbox
