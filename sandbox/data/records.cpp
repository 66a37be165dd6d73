#include "sandbox/data/records.hpp"

#include <charconv>

#include <fmt/format.h>

#include "sandbox/infra/http.hpp"

namespace quon::sandbox {

using nlohmann::ordered_json;

std::int64_t int_of(const ordered_json& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>())
                                 : it->get<std::int64_t>();
}

std::string text_of(const ordered_json& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ordered_json& collection(State& s, const std::string& name) {
    auto& list = s.data[name];
    if (!list.is_array()) list = ordered_json::array();
    return list;
}

std::string path_text(const httplib::Request& req, std::size_t n) {
    return n < req.matches.size() ? req.matches[n].str() : std::string();
}

std::optional<std::int64_t> path_int(const httplib::Request& req, std::size_t n) {
    auto text = path_text(req, n);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void send_not_found(httplib::Response& res, std::string_view what) {
    send_json(res, 404, {{"success", false}, {"error", fmt::format("{} not found", what)}});
}

std::optional<ordered_json> object_body(const httplib::Request& req, httplib::Response& res) {
    auto body = ordered_json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        send_json(res, 400, {{"success", false}, {"error", "body must be a JSON object"}});
        return std::nullopt;
    }
    return body;
}

} // namespace quon::sandbox
