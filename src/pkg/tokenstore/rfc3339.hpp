#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::tokenstore {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// The "no time" value. It is written as the zero time of the token format,
// "0001-01-01T00:00:00Z", which lies outside the range of TimePoint; the
// default-constructed TimePoint stands in for it, so the Unix epoch itself
// reads back as zero.
inline constexpr TimePoint kZeroTime{};

// RFC 3339 with up to nine fractional digits (trailing zeros dropped) and the
// offset of the local time zone, "Z" when that offset is zero.
std::string FormatRFC3339(TimePoint t);

// Accepts any RFC 3339 offset. Instants outside what TimePoint can hold fail,
// except the zero time, which gives kZeroTime.
Result<TimePoint> ParseRFC3339(std::string_view text);

} // namespace quon::pkg::tokenstore
