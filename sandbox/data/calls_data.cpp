#include "sandbox/data/calls_data.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "sandbox/infra/http.hpp"

namespace quon::sandbox {

using nlohmann::ordered_json;

CallList all_calls(State& state) {
    CallList out;
    for (const auto& c : state.data.value("calls", ordered_json::array()))
        out.push_back(c);
    std::ranges::sort(out, std::greater{},
                      [](const ordered_json& c) { return int_member(c, "id"); });
    return out;
}

ordered_json* find_call(State& state, std::int64_t id) {
    auto it = state.data.find("calls");
    if (it == state.data.end()) return nullptr;
    for (auto& c : *it) {
        if (int_member(c, "id") == id) return &c;
    }
    return nullptr;
}

std::optional<ordered_json> copy_of_call(Store& store, std::optional<std::int64_t> id) {
    return store.with([&](State& s) -> std::optional<ordered_json> {
        auto* c = id ? find_call(s, *id) : nullptr;
        return c ? std::optional(*c) : std::nullopt;
    });
}

std::optional<std::int64_t> path_id(const httplib::Request& req) {
    auto text = req.matches[1].str();
    std::int64_t id = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return id;
}

void send_call_not_found(httplib::Response& res) {
    send_json(res, 404, {{"success", false}, {"error", "call not found"}});
}

std::string text_member(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::int64_t int_member(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool is_active_status(std::string_view status) {
    constexpr std::array<std::string_view, 4> active = {"originating", "dialing", "ringing",
                                                        "in_progress"};
    return std::ranges::find(active, status) != active.end();
}

bool is_answered_status(std::string_view status) {
    return status == "answered" || status == "completed" || status == "in_progress";
}

std::vector<std::string> phone_texts(const ordered_json& call) {
    std::vector<std::string> out;
    auto attributes = call.find("attributes");
    if (attributes == call.end() || !attributes->is_object()) return out;
    for (const char* key : {"phone_number", "destination_number", "original_phone"}) {
        auto text = text_member(*attributes, key);
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

std::optional<TimePoint> start_time_of(const ordered_json& call) {
    return parse_rfc3339(text_member(call, "start_time"));
}

} // namespace quon::sandbox
