/*
 * Reads the AI call flow and run collections of the seed data and shapes runs for the API. The
 * find functions do linear scans that compare one JSON member by value and return pointers into
 * the shared state. published_version picks the version a flow currently serves, while node_map
 * indexes the nodes of the last version in the array, which public_run uses to name a run's
 * current node. parse_day_or_time accepts either an RFC 3339 time or a bare date.
 */
#include "sandbox/data/flow_data.hpp"

#include <chrono>

#include "pkg/record/timestamp.hpp"
#include "sandbox/data/records.hpp"

namespace quon::sandbox::flows {

namespace {

ordered_json* find_by(ordered_json& list, const char* key, const ordered_json& value) {
    // Checking contains() first matters: operator[] on a non-const object would insert a null
    // member for a missing key.
    for (auto& item : list)
        if (item.contains(key) && item[key] == value) return &item;
    return nullptr;
}

} // namespace

ordered_json& all_flows(State& s) {
    return collection(s, "ai_call_flows");
}

ordered_json& all_runs(State& s) {
    return collection(s, "ai_call_flow_runs");
}

ordered_json* find_flow(State& s, std::string_view id) {
    // The id is compared as a JSON string, so flows whose id is stored as a number never match.
    return find_by(all_flows(s), "id", std::string(id));
}

ordered_json* find_flow_by_webhook(State& s, std::int64_t webhook_id) {
    return find_by(all_flows(s), "webhook_id", webhook_id);
}

ordered_json* find_run(State& s, std::string_view id) {
    return find_by(all_runs(s), "id", std::string(id));
}

const ordered_json* published_version(const ordered_json& flow) {
    const auto current = flow.value("current_version", ordered_json());
    const auto versions = flow.find("versions");
    // Without an integer current_version or a versions member, the flow counts as unpublished.
    if (!current.is_number_integer() || versions == flow.end()) return nullptr;
    // Only an entry whose version equals current_version and whose published_at is a text
    // qualifies; an unpublished current version gives nullptr rather than an older published one.
    for (const auto& v : *versions)
        if (v.value("version", ordered_json()) == current &&
            v.value("published_at", ordered_json()).is_string())
            return &v;
    return nullptr;
}

ordered_json node_map(const ordered_json& flow) {
    auto map = ordered_json::object();
    const auto versions = flow.value("versions", ordered_json::array());
    if (versions.empty()) return map;
    // Takes the last entry of the array, whatever current_version says.
    const auto definition = versions.back().value("definition", ordered_json::object());
    for (const auto& node : definition.value("nodes", ordered_json::array()))
        map[node.value("id", "")] = {{"type", node.value("type", "")},
                                     {"name", node.value("name", "")}};
    return map;
}

ordered_json public_run(const ordered_json& run, const ordered_json* flow) {
    ordered_json out = run;
    for (const char* internal : {"calls", "bonuses", "sms_sent", "emails_sent"})
        out.erase(internal);
    // With no flow, the name is empty and both node fields stay null.
    out["flow_name"] = flow ? flow->value("name", "") : "";
    out["current_node_type"] = nullptr;
    out["current_node_name"] = nullptr;
    if (flow) {
        const auto nodes = node_map(*flow);
        // A run without current_node_id looks up "", which only matches nodes that have no id.
        auto node = nodes.find(run.value("current_node_id", ""));
        if (node != nodes.end()) {
            out["current_node_type"] = (*node)["type"];
            out["current_node_name"] = (*node)["name"];
        }
    }
    return out;
}

std::optional<TimePoint> parse_day_or_time(std::string_view text) {
    if (auto t = pkg::record::parse_rfc3339(text))
        return TimePoint(std::chrono::seconds(t->unix_seconds()));
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The length test and the count of 3 admit only a bare date; any trailing character would
    // raise the count to 4. "2024-05-01" gives y = 2024, m = 5, d = 1.
    if (text.size() != 10 ||
        std::sscanf(std::string(text).c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(y)),
                                          std::chrono::month(m), std::chrono::day(d)};
    // Rejects impossible dates such as "2024-02-30".
    if (!day.ok()) return std::nullopt;
    return TimePoint(std::chrono::sys_days(day));
}

} // namespace quon::sandbox::flows
