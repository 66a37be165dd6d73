// The trigger log of webhook campaigns: one entry per request that reached
// a campaign's trigger URL, newest first.
#include <algorithm>

#include "sandbox/data/records.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

void logs(App& app, const httplib::Request& req, httplib::Response& res) {
    auto id = path_int(req);
    // limit defaults to 50 and is clamped to 1..100 (500 gives 100, 0 gives 1); a negative offset
    // becomes 0.
    auto limit = std::clamp<std::int64_t>(query_int(req, "limit", 50), 1, 100);
    auto offset = std::max<std::int64_t>(query_int(req, "offset", 0), 0);
    auto matching = app.store.with([&](State& s) {
        std::vector<ordered_json> out;
        for (const auto& l : collection(s, "webhook_logs")) {
            // When the path id does not parse, no log matches and the answer is an empty page with
            // total 0.
            if (id && int_of(l, "campaign_id") == *id) out.push_back(l);
        }
        return out;
    });
    // Compares created_at as text, newest first; the sort is stable, so equal timestamps keep
    // their stored order.
    std::ranges::stable_sort(matching, std::greater{},
                             [](const ordered_json& l) { return text_of(l, "created_at"); });
    // total counts every matching log, before limit and offset are applied.
    send_json(res, 200,
              {{"logs", page_of(matching, {limit, offset})},
               {"total", matching.size()},
               {"limit", limit},
               {"offset", offset}});
}

} // namespace

void add_webhook_log_routes(httplib::Server& server, App& app) {
    server.Get(
        R"(/api/v1/webhooks/campaign/(-?\d+)/logs)",
        authed(app, [&app](const auto& req, auto& res, const auto&) { logs(app, req, res); }));
}

} // namespace quon::sandbox
