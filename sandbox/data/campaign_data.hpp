#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/data/store.hpp"

// What the campaign endpoints share: ids in paths, lookups in the seeded
// `campaigns` collection and the backend's failure shape.
namespace quon::sandbox {

// The id captured by a campaign route ("/campaigns/(-?\d+)..."), or nullopt
// when it does not fit 64 bits.
std::optional<std::int64_t> campaign_id(const httplib::Request& req);

// The campaign with that id, or nullptr.
nlohmann::ordered_json* find_campaign(State& s, std::int64_t id);

// {"success": false, "error": message}.
void send_failure(httplib::Response& res, int status, std::string_view message);

inline void send_campaign_not_found(httplib::Response& res) {
    send_failure(res, 404, "campaign not found");
}

} // namespace quon::sandbox
