#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quon::cmd::contacts {

// The body of a contact write: `phone` and `name` when not empty, then
// each --field KEY=VAL as a string, a field replacing a flag of its name.
Result<nlohmann::json> ContactBody(const std::string& phone, const std::string& name,
                                   const std::vector<std::string>& fields);

} // namespace quon::cmd::contacts
