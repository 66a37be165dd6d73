#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::sandbox {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// "2024-03-07T09:05:00Z": UTC, whole seconds.
std::string rfc3339(TimePoint t);

std::int64_t unix_seconds(TimePoint t);

// Reads back what rfc3339() writes; nullopt for anything else.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// A calendar date "2024-03-07" (UTC midnight); nullopt when malformed or not
// a real day.
std::optional<std::chrono::sys_days> parse_date(std::string_view text);

// Seed files give times relative to the start of the run so that the demo
// always looks recent: "now", "now-3d", "now-2h30m", "now+30d" (units d, h,
// m, s). Anything else is an error.
Result<TimePoint> resolve_relative_time(std::string_view text, TimePoint now);

} // namespace quon::sandbox
