// Tenant-wide aggregates over the call records: totals for a date range,
// counts by status and the status distribution.
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// Rounds half away from zero at the given number of decimals by scaling up and back down; for
// example, 66.666… with 1 decimal becomes 666.66…, rounds to 667 and divides back to 66.7.
double round_to(double x, int decimals) {
    auto scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// Both spellings count, so records written with a hyphen or with an underscore land in the same
// bucket.
bool is_no_answer(std::string_view status) {
    return status == "no-answer" || status == "no_answer";
}

// These statuses feed "failed_calls" in the totals. Busy and no-answer calls are therefore counted
// here and also in their own counters.
bool is_unsuccessful(std::string_view status) {
    return status == "failed" || status == "busy" || status == "rejected" ||
           status == "cancelled" || is_no_answer(status);
}

} // namespace

// Folds a list of call records into one JSON object of counts, rates, duration and cost. The stats
// route and the per-node report both build their answers with it, so they share these keys.
ordered_json call_totals(const CallList& calls) {
    std::int64_t answered = 0, unsuccessful = 0, busy = 0, no_answer = 0, active = 0, robots = 0;
    std::int64_t answered_seconds = 0;
    double cost = 0;
    for (const auto& c : calls) {
        auto status = text_of(c, "status");
        if (is_answered_status(status)) {
            ++answered;
            // Only answered calls add their duration, so total_duration and average_duration leave
            // out time on calls with any other status.
            answered_seconds += int_member(c, "duration");
        }
        // Each boolean adds as 0 or 1, so every test raises its counter at most once per call,
        // while one call can raise several counters.
        unsuccessful += is_unsuccessful(status);
        busy += status == "busy";
        no_answer += is_no_answer(status);
        active += is_active_status(status);
        // A missing flag counts as false, and a missing cost counts as zero.
        robots += c.value("is_robot_detected", false);
        cost += c.value("cost", 0.0);
    }
    auto total = static_cast<std::int64_t>(calls.size());
    // Each rate checks its denominator first. With 3 of 8 calls answered, answer_rate is 37.5.
    // With no answered calls, average_duration is 0.0. The cost keeps four decimals.
    return {{"total_calls", total},
            {"answered_calls", answered},
            {"failed_calls", unsuccessful},
            {"busy_calls", busy},
            {"no_answer_calls", no_answer},
            {"active_calls", active},
            {"answer_rate",
             total > 0 ? round_to(100.0 * static_cast<double>(answered) / total, 1) : 0.0},
            {"average_duration",
             answered > 0 ? round_to(static_cast<double>(answered_seconds) / answered, 1) : 0.0},
            {"total_duration", answered_seconds},
            {"total_cost", round_to(cost, 4)},
            {"robot_detected", robots}};
}

namespace {

// Calls that started on the days from..to (UTC, both included; either end
// open when not given). Empty data when none did.
void stats(App& app, const httplib::Request& req, httplib::Response& res) {
    // A bound stays empty when its query value is absent or empty, which leaves that end of the
    // range open.
    std::optional<std::chrono::sys_days> from, to;
    // Pairing each parameter name with its target lets one loop parse both bounds and name the one
    // that failed.
    for (auto [key, day] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
        auto text = query_text(req, key);
        if (text.empty()) continue;
        *day = parse_date(text);
        // A value that does not parse rejects the whole request with 400 before the store is read.
        if (!*day) {
            send_json(res, 400,
                      {{"success", false},
                       {"error", fmt::format("{}: want a date like 2024-03-07", key)}});
            return;
        }
    }
    // Filtering runs on the list returned from store.with, after the callback has finished.
    auto calls = app.store.with([](State& s) { return all_calls(s); });
    std::erase_if(calls, [&](const ordered_json& c) {
        auto start = start_time_of(c);
        // A call without a start time is always dropped, even when neither bound is given. The
        // upper bound ends at the start of the following day: with to = day D, a call at 23:59 on
        // D stays, and one at 00:00 on D+1 is removed.
        return !start || (from && *start < *from) || (to && *start >= *to + std::chrono::days(1));
    });
    // When nothing matches, data is an empty object rather than totals full of zeros.
    auto data = calls.empty() ? ordered_json::object() : call_totals(calls);
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}});
}

// Tallies calls by their status text. std::map keeps the statuses in ascending text order.
std::map<std::string, std::int64_t> count_by_status(App& app) {
    std::map<std::string, std::int64_t> counts;
    app.store.with([&](State& s) {
        for (const auto& c : all_calls(s))
            ++counts[text_of(c, "status")];
    });
    return counts;
}

void by_status(App& app, httplib::Response& res) {
    // Starting from an empty object makes a store with no calls answer {} rather than null.
    ordered_json data = ordered_json::object();
    for (const auto& [status, n] : count_by_status(app))
        data[status] = n;
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}});
}

// Largest share first.
void distribution(App& app, httplib::Response& res) {
    auto counts = count_by_status(app);
    std::vector<std::pair<std::string, std::int64_t>> rows(counts.begin(), counts.end());
    // Sorts by count, largest first. stable_sort keeps statuses with equal counts in the map's
    // alphabetical order.
    std::ranges::stable_sort(rows, std::greater{}, [](const auto& row) { return row.second; });
    std::int64_t total = 0;
    for (const auto& row : rows)
        total += row.second;
    auto statuses = ordered_json::array();
    for (const auto& [status, n] : rows) {
        // The loop runs only when rows exist, and every mapped status was counted at least once,
        // so total is above zero here. Counts 3 and 1 give 75.0 and 25.0.
        statuses.push_back({{"status", status},
                            {"count", n},
                            {"percentage", round_to(100.0 * static_cast<double>(n) / total, 1)}});
    }
    send_json(res, 200,
              {{"success", true}, {"data", {{"total", total}, {"statuses", std::move(statuses)}}}});
}

} // namespace

// The lambdas capture app by reference, so the App must outlive the server's handlers. The
// principal that authed passes as the third argument is ignored by all three routes.
void add_call_aggregate_routes(httplib::Server& server, App& app) {
    server.Get("/api/v1/calls/stats", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   stats(app, req, res);
               }));
    server.Get("/api/v1/calls/by-status",
               authed(app, [&app](const auto&, auto& res, const auto&) { by_status(app, res); }));
    server.Get(
        "/api/v1/calls/distribution",
        authed(app, [&app](const auto&, auto& res, const auto&) { distribution(app, res); }));
}

} // namespace quon::sandbox
