#include "pkg/cmdutil/format.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace quon::pkg::cmdutil {

std::string FormatInt(std::int64_t n) {
    // The magnitude as unsigned, so the most negative value has one too.
    const bool negative = n < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - lead) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatPercent(double value) {
    if (value >= 0 && value <= 1) value *= 100;
    return fmt::format("{:.1f}%", value);
}

std::string FormatBytes(std::int64_t n) {
    if (n < 1024) return fmt::format("{} B", n);
    static constexpr std::string_view kUnits = "KMGT";
    std::size_t unit = 0;
    double divisor = 1024;
    for (auto rest = n >> 10; rest >= 1024 && unit + 1 < kUnits.size(); rest >>= 10) {
        ++unit;
        divisor *= 1024;
    }
    const double x = static_cast<double>(n) / divisor;
    if (x >= 100) return fmt::format("{:.0f} {}B", x, kUnits[unit]);
    return fmt::format("{:.1f} {}B", x, kUnits[unit]);
}

std::string FormatRelativeTime(const record::Timestamp& t,
                               std::chrono::system_clock::time_point now) {
    if (t.is_zero()) return "\u2014";
    const auto n = record::Timestamp::from(now);
    // Whole seconds elapsed, rounded down, with the nanoseconds taken into
    // account so that 59.9 s is still "just now".
    std::int64_t secs = n.unix_seconds() - t.unix_seconds();
    if (n.nanos() < t.nanos()) --secs;
    const bool future = n < t;
    if (future || secs >= 7 * 86400) return t.utc_date();
    auto ago = [](std::int64_t count, const char* unit) {
        return fmt::format("{} {}{} ago", count, unit, count == 1 ? "" : "s");
    };
    if (secs < 60) return "just now";
    if (secs < 3600) return ago(secs / 60, "minute");
    if (secs < 86400) return ago(secs / 3600, "hour");
    return ago(secs / 3600 / 24, "day");
}

std::string FormatRelativeTime(const record::Timestamp& t) {
    return FormatRelativeTime(t, std::chrono::system_clock::now());
}

namespace {

enum class Tone { none, green, yellow, red };

Tone tone_of(std::string_view word) {
    struct Entry {
        std::string_view word;
        Tone tone;
    };
    static constexpr std::array<Entry, 21> kTable{{
        {"active", Tone::green},   {"answer", Tone::green},       {"running", Tone::green},
        {"answered", Tone::green}, {"completed", Tone::green},    {"paused", Tone::yellow},
        {"created", Tone::yellow}, {"dialing", Tone::yellow},     {"pending", Tone::yellow},
        {"ringing", Tone::yellow}, {"in_progress", Tone::yellow}, {"originating", Tone::yellow},
        {"busy", Tone::red},       {"error", Tone::red},          {"failed", Tone::red},
        {"stopped", Tone::red},    {"noanswer", Tone::red},       {"rejected", Tone::red},
        {"cancelled", Tone::red},  {"no-answer", Tone::red},      {"no_answer", Tone::red},
    }};
    for (const auto& e : kTable) {
        if (e.word == word) return e.tone;
    }
    return Tone::none;
}

} // namespace

std::string ColorStatus(const iostreams::IOStreams& io, std::string_view status) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto b = status.find_first_not_of(kSpace);
    std::string key;
    if (b != std::string_view::npos) {
        const auto e = status.find_last_not_of(kSpace);
        key.assign(status.substr(b, e - b + 1));
    }
    for (auto& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    switch (tone_of(key)) {
    case Tone::green:
        return io.green(status);
    case Tone::yellow:
        return io.yellow(status);
    case Tone::red:
        return io.red(status);
    case Tone::none:
        break;
    }
    return std::string(status);
}

std::string ColorFlowStatus(const iostreams::IOStreams& io, std::string_view status) {
    for (std::string_view word : {"active", "answered", "completed", "published"})
        if (status == word) return io.green(status);
    for (std::string_view word :
         {"draft", "paused", "running", "waiting", "waiting_for_input", "blocked_for_callback"})
        if (status == word) return io.yellow(status);
    for (std::string_view word : {"error", "failed", "aborted", "archived"})
        if (status == word) return io.red(status);
    return std::string(status);
}

std::string ColorOutcome(const iostreams::IOStreams& io, std::string_view status) {
    for (std::string_view s : {"success", "answered", "completed"})
        if (status == s) return io.green(status);
    for (std::string_view s : {"pending", "running"})
        if (status == s) return io.yellow(status);
    for (std::string_view s : {"busy", "error", "failed", "rejected", "no-answer", "no_answer"})
        if (status == s) return io.red(status);
    return std::string(status);
}

} // namespace quon::pkg::cmdutil
