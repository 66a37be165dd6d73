#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::record {

// An instant as the backend sends it in RFC 3339: seconds and nanoseconds
// since the Unix epoch plus the UTC offset the text carried, so it can be
// written back and shown in its own zone. The default value is the zero
// time (0001-01-01T00:00:00Z), which stands for "not set".
class Timestamp {
  public:
    static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

    Timestamp() = default;
    Timestamp(std::int64_t unix_seconds, std::int32_t nanos, std::int32_t offset_seconds = 0)
        : seconds_(unix_seconds), nanos_(nanos), offset_(offset_seconds) {}
    static Timestamp from(std::chrono::system_clock::time_point t);

    bool is_zero() const { return seconds_ == kZeroUnixSeconds && nanos_ == 0; }
    std::int64_t unix_seconds() const { return seconds_; }
    std::int32_t nanos() const { return nanos_; }
    std::int32_t offset_seconds() const { return offset_; }

    // The calendar date (YYYY-MM-DD) in UTC.
    std::string utc_date() const;

    bool operator==(const Timestamp& o) const {
        return seconds_ == o.seconds_ && nanos_ == o.nanos_;
    }
    auto operator<=>(const Timestamp& o) const {
        if (auto c = seconds_ <=> o.seconds_; c != 0) return c;
        return nanos_ <=> o.nanos_;
    }

  private:
    std::int64_t seconds_ = kZeroUnixSeconds;
    std::int32_t nanos_ = 0;
    std::int32_t offset_ = 0;
};

// Parses "2024-05-01T12:30:00Z", "2024-05-01T12:30:00.25+02:00" and the like.
Result<Timestamp> parse_rfc3339(std::string_view text);

// RFC 3339 with fractional seconds only when non-zero (trailing zeros
// dropped) and "Z" for a zero offset. Years outside 0..9999 cannot be
// written in this form and fail.
Result<std::string> format_rfc3339(const Timestamp& t);

} // namespace quon::pkg::record
