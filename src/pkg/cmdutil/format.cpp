/*
 * Turns numbers, byte sizes, times and status words into display text. The three colouring
 * functions look a word up in their own table and paint it through the IOStreams colour helpers.
 * Only ColorStatus trims and lowercases its key first, and every one of them paints the text as
 * given.
 */
#include "pkg/cmdutil/format.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace quon::pkg::cmdutil {

std::string FormatInt(std::int64_t n) {
    // The magnitude as unsigned, so the most negative value has one too.
    const bool negative = n < 0;
    // Negating in unsigned arithmetic gives INT64_MIN a magnitude, which negating the signed value
    // could not.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each index that leaves a multiple of three digits: "1234567" has
        // lead 1, so commas precede indexes 1 and 4, giving "1,234,567".
        if (i != 0 && (i + 3 - lead) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatPercent(double value) {
    // Exactly 1 counts as a fraction ("100.0%"), but 1.5 does not ("1.5%").
    if (value >= 0 && value <= 1) value *= 100;
    return fmt::format("{:.1f}%", value);
}

std::string FormatBytes(std::int64_t n) {
    // Negative counts land here too, as "-5 B".
    if (n < 1024) return fmt::format("{} B", n);
    static constexpr std::string_view kUnits = "KMGT";
    std::size_t unit = 0;
    double divisor = 1024;
    // Each shift by 10 moves up a unit, capped at T: 1572864 gives rest 1536, so unit M, divisor
    // 1048576 and "1.5 MB".
    for (auto rest = n >> 10; rest >= 1024 && unit + 1 < kUnits.size(); rest >>= 10) {
        ++unit;
        divisor *= 1024;
    }
    const double x = static_cast<double>(n) / divisor;
    // From 100 of a unit up, no decimals: 153600 gives "150 KB".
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
    // A future time, or a week or more back, prints as the UTC date instead of a phrase.
    if (future || secs >= 7 * 86400) return t.utc_date();
    auto ago = [](std::int64_t count, const char* unit) {
        return fmt::format("{} {}{} ago", count, unit, count == 1 ? "" : "s");
    };
    if (secs < 60) return "just now";
    if (secs < 3600) return ago(secs / 60, "minute");
    if (secs < 86400) return ago(secs / 3600, "hour");
    // Dividing by 3600 and then by 24 equals whole days.
    return ago(secs / 3600 / 24, "day");
}

std::string FormatRelativeTime(const record::Timestamp& t) {
    return FormatRelativeTime(t, std::chrono::system_clock::now());
}

namespace {

enum class Tone { none, green, yellow, red };

struct WordTone {
    std::string_view word;
    Tone tone;
};

// The tone of the first entry whose word is `word` exactly.
template <std::size_t N> Tone toneIn(const std::array<WordTone, N>& table, std::string_view word) {
    for (const auto& e : table)
        if (e.word == word) return e.tone;
    return Tone::none;
}

// Whether colour is actually applied is left to the IOStreams helpers; Tone::none returns the text
// unpainted.
std::string paint(const iostreams::IOStreams& io, std::string_view text, Tone tone) {
    switch (tone) {
    case Tone::green:
        return io.green(text);
    case Tone::yellow:
        return io.yellow(text);
    case Tone::red:
        return io.red(text);
    case Tone::none:
        break;
    }
    return std::string(text);
}

// Keys are lower case, matching ColorStatus's folded key; "running" is green here but yellow in
// the flow table.
constexpr std::array<WordTone, 21> kStatusTones{{
    {"active", Tone::green},   {"answer", Tone::green},       {"running", Tone::green},
    {"answered", Tone::green}, {"completed", Tone::green},    {"paused", Tone::yellow},
    {"created", Tone::yellow}, {"dialing", Tone::yellow},     {"pending", Tone::yellow},
    {"ringing", Tone::yellow}, {"in_progress", Tone::yellow}, {"originating", Tone::yellow},
    {"busy", Tone::red},       {"error", Tone::red},          {"failed", Tone::red},
    {"stopped", Tone::red},    {"noanswer", Tone::red},       {"rejected", Tone::red},
    {"cancelled", Tone::red},  {"no-answer", Tone::red},      {"no_answer", Tone::red},
}};

constexpr std::array<WordTone, 14> kFlowStatusTones{{
    {"active", Tone::green},
    {"answered", Tone::green},
    {"completed", Tone::green},
    {"published", Tone::green},
    {"draft", Tone::yellow},
    {"paused", Tone::yellow},
    {"running", Tone::yellow},
    {"waiting", Tone::yellow},
    {"waiting_for_input", Tone::yellow},
    {"blocked_for_callback", Tone::yellow},
    {"error", Tone::red},
    {"failed", Tone::red},
    {"aborted", Tone::red},
    {"archived", Tone::red},
}};

constexpr std::array<WordTone, 11> kOutcomeTones{{
    {"success", Tone::green},
    {"answered", Tone::green},
    {"completed", Tone::green},
    {"pending", Tone::yellow},
    {"running", Tone::yellow},
    {"busy", Tone::red},
    {"error", Tone::red},
    {"failed", Tone::red},
    {"rejected", Tone::red},
    {"no-answer", Tone::red},
    {"no_answer", Tone::red},
}};

} // namespace

std::string ColorStatus(const iostreams::IOStreams& io, std::string_view status) {
    // The same six characters that isspace accepts in the C locale.
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto b = status.find_first_not_of(kSpace);
    std::string key;
    if (b != std::string_view::npos) {
        const auto e = status.find_last_not_of(kSpace);
        key.assign(status.substr(b, e - b + 1));
    }
    for (auto& c : key) {
        // Only ASCII letters fold; the folded key is used just for lookup.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return paint(io, status, toneIn(kStatusTones, key));
}

std::string ColorFlowStatus(const iostreams::IOStreams& io, std::string_view status) {
    // The whole status is matched as given, with no trimming or case folding.
    return paint(io, status, toneIn(kFlowStatusTones, status));
}

std::string ColorOutcome(const iostreams::IOStreams& io, std::string_view status) {
    return paint(io, status, toneIn(kOutcomeTones, status));
}

} // namespace quon::pkg::cmdutil
