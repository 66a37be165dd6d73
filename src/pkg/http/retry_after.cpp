#include "pkg/http/retry_after.hpp"

#include <curl/curl.h>

#include <string>

#include "cli/strconv.hpp"

namespace quon::pkg::http {

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        auto seconds = cli::parse_decimal(value);
        // More digits than 64 bits hold is still "a long time".
        return std::chrono::seconds(seconds ? *seconds : INT64_MAX / 2);
    }
    // libcurl reads the three date forms HTTP allows (and a few more).
    const std::string text(value);
    const time_t when = curl_getdate(text.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    const auto left = std::chrono::system_clock::from_time_t(when) - now;
    if (left <= std::chrono::seconds(0)) return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(left);
}

} // namespace quon::pkg::http
