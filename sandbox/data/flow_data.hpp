#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sandbox/data/store.hpp"
#include "sandbox/infra/clock.hpp"

// The seeded AI call flows (`ai_call_flows`, each with its `versions`) and
// their runs (`ai_call_flow_runs`, each with the `calls` it placed and the
// side-effects it caused), shared by the flow endpoints.
namespace quon::sandbox::flows {

using nlohmann::ordered_json;

ordered_json& all_flows(State& s);
ordered_json& all_runs(State& s);

ordered_json* find_flow(State& s, std::string_view id);
ordered_json* find_flow_by_webhook(State& s, std::int64_t webhook_id);
ordered_json* find_run(State& s, std::string_view id);

// The version a flow serves: its current version once published.
const ordered_json* published_version(const ordered_json& flow);
// The nodes of the flow's newest version, by id: {"n1": {"type", "name"}}.
ordered_json node_map(const ordered_json& flow);

// A run as the API shows it: without the seed's bookkeeping members, with
// the flow's name and the current node's type and name.
ordered_json public_run(const ordered_json& run, const ordered_json* flow);

// "2024-05-01" (midnight UTC) or RFC 3339.
std::optional<TimePoint> parse_day_or_time(std::string_view text);

} // namespace quon::sandbox::flows
