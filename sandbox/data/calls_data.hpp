#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/data/records.hpp"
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

// The call a route names in its first capture, with that id, copied under
// the store's lock; answers 404 "call not found" and gives nullopt when
// there is none.
struct RequestedCall {
    std::int64_t id;
    nlohmann::ordered_json call;
};
std::optional<RequestedCall> requested_call(Store& store, const httplib::Request& req,
                                            httplib::Response& res);

// Whole-number members; absent, null, fractional or other values read as 0
// (int_of of records.hpp truncates fractions instead).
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
