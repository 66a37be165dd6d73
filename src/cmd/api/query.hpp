#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cmd/api/request.hpp"

namespace quon::cmd::api {

// The field map's keys in byte order.
std::vector<std::string> sortedKeys(const FieldMap& fields);

// The text a field takes in a query: integers in decimal, doubles in the
// shortest %v form (1e+06, +Inf), booleans as true/false, strings as typed.
std::string fieldText(const nlohmann::json& value);

// Fails naming the first pair of the URL's query that cannot be decoded (a
// ";" or a broken %-escape), as re-encoding the query would lose it.
Status checkQuery(std::string_view url);

// The URL with each field set as the single value of its query key; the
// whole query is re-encoded with keys sorted. Fails as checkQuery does.
Result<std::string> appendQuery(std::string_view url, const FieldMap& fields);

bool hasQueryKey(std::string_view url, std::string_view key);
// The key's first value as a decimal integer; 0 when absent or not one.
std::int64_t getQueryInt(std::string_view url, std::string_view key);
// The URL with all values of the key replaced by `value`, the query
// re-encoded with keys sorted; an unparsable URL comes back unchanged.
std::string setQueryInt(std::string_view url, std::string_view key, std::int64_t value);

} // namespace quon::cmd::api
