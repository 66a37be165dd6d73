/*
 * Serves the seeded `calls` array kept in the store's JSON data. all_calls copies every call and
 * orders the copies by id, while find_call returns a pointer into the live array so callers can
 * edit a call in place. requested_call joins the route's id, the store lock and find_call, and
 * hands back a copy that stays valid once the lock is released. The remaining helpers read single
 * members: whole-number ids, status classes, the phone texts used for search and the start time.
 */
#include "sandbox/data/calls_data.hpp"

#include <algorithm>
#include <array>

#include "sandbox/infra/http.hpp"

namespace quon::sandbox {

using nlohmann::ordered_json;

CallList all_calls(State& state) {
    CallList out;
    // value() with an array default makes a missing "calls" member yield an empty list instead of
    // throwing.
    for (const auto& c : state.data.value("calls", ordered_json::array()))
        out.push_back(c);
    // Sorts descending on the projected id, so ids 3, 7, 5 come out 7, 5, 3; calls without an
    // integer id project to 0 and fall behind positive ids, and the sort is not stable, so equal
    // ids keep no particular order.
    std::ranges::sort(out, std::greater{},
                      [](const ordered_json& c) { return int_member(c, "id"); });
    return out;
}

// The returned pointer aims into state.data, so it must be used under the same store lock as the
// lookup.
ordered_json* find_call(State& state, std::int64_t id) {
    auto it = state.data.find("calls");
    if (it == state.data.end()) return nullptr;
    for (auto& c : *it) {
        if (int_member(c, "id") == id) return &c;
    }
    return nullptr;
}

std::optional<RequestedCall> requested_call(Store& store, const httplib::Request& req,
                                            httplib::Response& res) {
    const auto id = path_int(req);
    auto call = store.with([&](State& s) -> std::optional<ordered_json> {
        // When the route carries no usable id, no lookup is made and the 404 path below is taken.
        auto* c = id ? find_call(s, *id) : nullptr;
        // Copying here, inside the lock, keeps the result valid after with() releases the mutex.
        return c ? std::optional(*c) : std::nullopt;
    });
    if (!call) {
        send_not_found(res, "call");
        return std::nullopt;
    }
    // Dereferencing id is sound: call is only set when id had a value.
    return RequestedCall{*id, std::move(*call)};
}

std::int64_t int_member(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    // is_number_integer accepts signed and unsigned integers but not floats, so 3.0 reads as 0.
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool is_active_status(std::string_view status) {
    constexpr std::array<std::string_view, 4> active = {"originating", "dialing", "ringing",
                                                        "in_progress"};
    return std::ranges::find(active, status) != active.end();
}

bool is_answered_status(std::string_view status) {
    // "in_progress" counts as both active and answered.
    return status == "answered" || status == "completed" || status == "in_progress";
}

std::vector<std::string> phone_texts(const ordered_json& call) {
    std::vector<std::string> out;
    auto attributes = call.find("attributes");
    if (attributes == call.end() || !attributes->is_object()) return out;
    for (const char* key : {"phone_number", "destination_number", "original_phone"}) {
        auto text = text_of(*attributes, key);
        // Non-text or empty members are skipped; the output keeps the order of the key list.
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

std::optional<TimePoint> start_time_of(const ordered_json& call) {
    // A start_time that is missing or not a text reaches the parser as an empty text.
    return parse_rfc3339(text_of(call, "start_time"));
}

} // namespace quon::sandbox
