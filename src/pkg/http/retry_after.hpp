#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quon::pkg::http {

// The wait a Retry-After header asks for: a number of seconds, or an HTTP
// date less `now` (zero for a date that has passed); nullopt for anything
// else.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

} // namespace quon::pkg::http
