/*
 * Typed reads of single members of seeded JSON records, with fallbacks instead of errors, plus
 * collection access and a ratio that avoids dividing by zero.
 */
#include "sandbox/data/records.hpp"

namespace quon::sandbox {

using nlohmann::ordered_json;

std::int64_t int_of(const ordered_json& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    // Fractions truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
    return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>())
                                 : it->get<std::int64_t>();
}

std::string text_of(const ordered_json& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ordered_json& collection(State& s, const std::string& name) {
    // operator[] inserts a missing member as null, and any non-array value, null included, is
    // replaced by an empty array.
    auto& list = s.data[name];
    if (!list.is_array()) list = ordered_json::array();
    return list;
}

double ratio(std::int64_t part, std::int64_t whole) {
    // A whole of zero or below gives 0.0.
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

} // namespace quon::sandbox
