/*
 * Renders a decoded JSON value as its default text form by depth-first recursion.
 * append_value_text writes each child of an object or array into the same output string, and
 * value_text wraps it to return a new string. Strings and keys are copied without quotes or
 * escapes.
 */
#include "pkg/jsonio/value_text.hpp"

#include "pkg/jsonio/numbers.hpp"

namespace quon::pkg::jsonio {

void append_value_text(std::string& out, const nlohmann::json& v) {
    using nlohmann::detail::value_t;
    // For nlohmann::json, members are visited in key order. So {"b":1,"a":[true,null]} gives
    // "map[a:[true <nil>] b:1]".
    switch (v.type()) {
    case value_t::object: {
        out += "map[";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out.push_back(' ');
            first = false;
            out += it.key();
            out.push_back(':');
            append_value_text(out, it.value());
        }
        out.push_back(']');
        return;
    }
    case value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(' ');
            first = false;
            append_value_text(out, e);
        }
        out.push_back(']');
        return;
    }
    case value_t::string:
        out += *v.get_ptr<const nlohmann::json::string_t*>();
        return;
    case value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    // The backend's numbers are doubles to their readers: 1000000 is 1e+06.
    case value_t::number_integer:
        // Every integer goes through a double first, so a value beyond 2^53 prints as the nearest
        // double, not its exact digits.
        append_text_float(out, static_cast<double>(v.get<std::int64_t>()));
        return;
    case value_t::number_unsigned:
        append_text_float(out, static_cast<double>(v.get<std::uint64_t>()));
        return;
    case value_t::number_float:
        append_text_float(out, v.get<double>());
        return;
    // Each byte prints as a decimal number, so bytes 0x01 and 0xFF give "[1 255]".
    case value_t::binary: {
        out.push_back('[');
        bool first = true;
        for (auto b : v.get_binary()) {
            if (!first) out.push_back(' ');
            first = false;
            out += std::to_string(b);
        }
        out.push_back(']');
        return;
    }
    case value_t::null:
    // A discarded value prints the same as null.
    case value_t::discarded:
        out += "<nil>";
        return;
    }
}

std::string value_text(const nlohmann::json& v) {
    std::string out;
    append_value_text(out, v);
    return out;
}

} // namespace quon::pkg::jsonio
