#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quon::pkg::jsonio {

// The default text form (%v) of a decoded value: a string as its raw
// characters, true/false, "<nil>" for null, numbers as the double they
// equal in the shortest form (1e+06, 123456, 0.5, 1e-05), a list as
// "[a b]", an object as "map[k:v k2:v2]" sorted by key.
void append_value_text(std::string& out, const nlohmann::json& v);
std::string value_text(const nlohmann::json& v);

} // namespace quon::pkg::jsonio
