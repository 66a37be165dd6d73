/*
 * Finds the first entry of the `campaigns` collection whose id, read by int_of, matches, returning
 * a pointer into the shared state.
 */
#include "sandbox/data/campaign_data.hpp"

namespace quon::sandbox {

nlohmann::ordered_json* find_campaign(State& s, std::int64_t id) {
    for (auto& c : collection(s, "campaigns"))
        if (int_of(c, "id") == id) return &c;
    return nullptr;
}

} // namespace quon::sandbox
