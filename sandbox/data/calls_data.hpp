#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/data/store.hpp"

namespace quon::sandbox {

// Reading the seeded `calls` collection, shared by the calls, recording, SIP
// and trigger endpoints. Calls are JSON objects as the API serves them, plus
// a few members of the backend's own (`node`, `direction`).

using CallList = std::vector<nlohmann::ordered_json>;

// Every call, newest (highest id) first.
CallList all_calls(State& state);

// The call with this id, to read or to change in place; nullptr when none.
nlohmann::ordered_json* find_call(State& state, std::int64_t id);

// A copy of the call with this id, taken under the store's lock.
std::optional<nlohmann::ordered_json> copy_of_call(Store& store, std::optional<std::int64_t> id);

// The id captured by a route's first group; nullopt when it is out of range.
std::optional<std::int64_t> path_id(const httplib::Request& req);

// 404 {"success": false, "error": "call not found"}.
void send_call_not_found(httplib::Response& res);

// Text members that may be absent or null read as empty.
std::string text_member(const nlohmann::ordered_json& object, const char* key);
std::int64_t int_member(const nlohmann::ordered_json& object, const char* key);

// Calls still on the line: dialing, ringing, in progress.
bool is_active_status(std::string_view status);
// Calls that reached the callee.
bool is_answered_status(std::string_view status);

// The phone texts a call carries in its attributes, for search.
std::vector<std::string> phone_texts(const nlohmann::ordered_json& call);

// When the call started, from its RFC 3339 start_time; nullopt when absent.
std::optional<TimePoint> start_time_of(const nlohmann::ordered_json& call);

// Counts, answer rate, durations and cost of these calls, as the stats
// endpoints report them.
nlohmann::ordered_json call_totals(const CallList& calls);

} // namespace quon::sandbox
