#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sandbox/data/store.hpp"

// Small accessors over the seeded collections, for every route family.
namespace quon::sandbox {

// A member as an integer (0 when missing or not a number) or a text ("" when
// missing or not a text).
std::int64_t int_of(const nlohmann::ordered_json& o, std::string_view key);
std::string text_of(const nlohmann::ordered_json& o, std::string_view key);

// The named collection of the seed data, created empty when missing.
nlohmann::ordered_json& collection(State& s, const std::string& name);

// part / whole, 0 when there is no whole.
double ratio(std::int64_t part, std::int64_t whole);

} // namespace quon::sandbox
