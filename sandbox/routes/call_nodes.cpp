// The telephony nodes (Asterisk servers) behind the calls: their inventory,
// live metrics, per-node call counts, and the system call log.
#include <algorithm>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// These are the default and the ceiling for the call log page size, both passed to page_request.
constexpr std::int64_t default_log_limit = 50;
constexpr std::int64_t max_log_limit = 200;

// A state without "asterisk_nodes" yields an empty array, so the node routes answer with no rows.
ordered_json nodes_of(State& s) {
    return s.data.value("asterisk_nodes", ordered_json::array());
}

// Counts calls whose "node" text equals the name exactly and whose status is_active_status
// accepts. A node whose name no call carries gets 0.
std::int64_t active_calls_on(const CallList& calls, const std::string& node) {
    return std::ranges::count_if(calls, [&](const ordered_json& c) {
        return text_of(c, "node") == node && is_active_status(text_of(c, "status"));
    });
}

// Nodes and calls are read in one store.with callback, and the counts are taken against that
// returned pair.
void list(App& app, httplib::Response& res) {
    auto [nodes, calls] =
        app.store.with([](State& s) { return std::pair(nodes_of(s), all_calls(s)); });
    auto data = ordered_json::array();
    // node is taken by value, so erasing and adding members changes only the response row, not the
    // pair read from the store.
    for (auto node : nodes) {
        // The inventory leaves out metrics, which the metrics route serves.
        node.erase("metrics");
        node["active_calls"] = active_calls_on(calls, text_of(node, "name"));
        data.push_back(std::move(node));
    }
    auto total = static_cast<std::int64_t>(data.size());
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}, {"total", total}});
}

void metrics(App& app, httplib::Response& res) {
    auto [nodes, calls] =
        app.store.with([](State& s) { return std::pair(nodes_of(s), all_calls(s)); });
    auto rows = ordered_json::array();
    std::int64_t active_total = 0, online = 0;
    for (const auto& node : nodes) {
        auto name = text_of(node, "name");
        auto active = active_calls_on(calls, name);
        active_total += active;
        // Every status except "offline" counts as online, including an empty one.
        online += text_of(node, "status") != "offline";
        ordered_json row = {{"node", name},
                            {"status", text_of(node, "status")},
                            {"active_calls", active},
                            {"max_channels", int_member(node, "max_channels")}};
        // Stored metrics are merged over the row, so a metric key equal to node, status,
        // active_calls or max_channels replaces that computed value.
        row.update(node.value("metrics", ordered_json::object()));
        rows.push_back(std::move(row));
    }
    send_json(res, 200,
              {{"success", true},
               {"data",
                {{"collected_at", rfc3339(Clock::now())},
                 {"nodes", std::move(rows)},
                 {"totals", {{"active_calls", active_total}, {"nodes_online", online}}}}}});
}

// Runs call_totals over each node's own calls. A node with no calls still gets a row, with zero
// counts and 0.0 rates. Calls naming a node that is not in the inventory appear in no row.
void stats_by_node(App& app, httplib::Response& res) {
    auto [nodes, calls] =
        app.store.with([](State& s) { return std::pair(nodes_of(s), all_calls(s)); });
    auto data = ordered_json::array();
    for (const auto& node : nodes) {
        auto name = text_of(node, "name");
        CallList on_node;
        std::ranges::copy_if(calls, std::back_inserter(on_node),
                             [&](const ordered_json& c) { return text_of(c, "node") == name; });
        ordered_json row = {{"node", name}};
        // update adds the totals after "node", so "node" stays the first key of the ordered
        // object.
        row.update(call_totals(on_node));
        data.push_back(std::move(row));
    }
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}});
}

void logs(App& app, const httplib::Request& req, httplib::Response& res) {
    // Only the limit is used, and any offset is ignored, so the log always starts at its first
    // stored entry.
    const auto limit = page_request(req, default_log_limit, max_log_limit).limit;
    auto all =
        app.store.with([](State& s) { return s.data.value("call_logs", ordered_json::array()); });
    auto total = static_cast<std::int64_t>(all.size());
    auto page = ordered_json::array();
    // total is the full log size, while the page holds at most limit entries, in stored order.
    for (std::int64_t i = 0; i < total && i < limit; ++i)
        page.push_back(std::move(all[static_cast<std::size_t>(i)]));
    send_json(res, 200,
              {{"success", true}, {"data", std::move(page)}, {"total", total}, {"limit", limit}});
}

} // namespace

void add_call_node_routes(httplib::Server& server, App& app) {
    server.Get("/api/v1/calls/asterisk/nodes",
               authed(app, [&app](const auto&, auto& res, const auto&) { list(app, res); }));
    server.Get("/api/v1/calls/asterisk/metrics",
               authed(app, [&app](const auto&, auto& res, const auto&) { metrics(app, res); }));
    server.Get(
        "/api/v1/calls/stats/by-node",
        authed(app, [&app](const auto&, auto& res, const auto&) { stats_by_node(app, res); }));
    server.Get("/api/v1/calls/logs", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   logs(app, req, res);
               }));
}

} // namespace quon::sandbox
