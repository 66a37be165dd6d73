#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "sandbox/data/records.hpp"
#include "sandbox/data/store.hpp"

// The seeded `campaigns` collection, shared by the campaign, report and
// analytics endpoints.
namespace quon::sandbox {

// The campaign with that id, or nullptr.
nlohmann::ordered_json* find_campaign(State& s, std::int64_t id);

} // namespace quon::sandbox
