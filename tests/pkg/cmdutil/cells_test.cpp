// The shared table cells, each as a table of cases.
#include "pkg/cmdutil/cells.hpp"

#include <gtest/gtest.h>

#include "pkg/cmdutil/format.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::pkg::cmdutil {
namespace {

using namespace std::chrono_literals;
using record::Timestamp;

TEST(FormatPhone, FallsBackToIndiaThenToTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "-"},
        {"+919876543210", "+91 98765 43210"},
        {"9876543210", "+91 98765 43210"},
        {"+14155552671", "+1 415-555-2671"},
        {"+12345", "+1 2345"}, // not valid, still formatted
        {"call me", "call me"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(FormatPhone(in, kHyphen), want) << in;
    EXPECT_EQ(FormatPhone("", kEmDash), "\u2014");
}

TEST(HumaniseAgo, CountsWholeUnits) {
    const auto now = std::chrono::system_clock::now();
    auto ago = [&](std::chrono::seconds d) { return Timestamp::from(now - d); };
    const std::pair<Timestamp, std::string> cases[] = {
        {Timestamp{}, "-"},
        {ago(59s), "just now"},
        {ago(-24h), "just now"},
        {ago(61s), "1 minute ago"},
        {ago(59min), "59 minutes ago"},
        {ago(2h), "2 hours ago"},
        {ago(24h * 29), "29 days ago"},
        {ago(24h * 45), "1 month ago"},
        {ago(24h * 364), "12 months ago"},
        {ago(24h * 400), "1 year ago"},
        {ago(24h * 800), "2 years ago"},
    };
    for (const auto& [t, want] : cases)
        EXPECT_EQ(HumaniseAgo(t, now), want);
}

TEST(Truncate, CountsCharacters) {
    const std::string forty(40, 'x');
    const std::pair<std::pair<std::string, std::size_t>, std::string> cases[] = {
        {{forty, 40}, forty},
        {{forty + "y", 40}, std::string(39, 'x') + "…"},
        {{"ééééé", 4}, "ééé…"},
        {{"éé", 2}, "éé"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(Truncate(in.first, in.second), want) << in.first;
}

TEST(ParseTime, ReadsThreeForms) {
    const std::pair<std::string, std::int64_t> cases[] = {
        {"2024-05-01T12:30:00Z", 1714566600}, {"2024-05-01T14:30:00.123456789+02:00", 1714566600},
        {"2024-05-01 12:30:00", 1714566600},  {"2024-05-01 12:30:00.5", 1714566600},
        {"2024-05-01", 1714521600},
    };
    for (const auto& [in, seconds] : cases)
        EXPECT_EQ(ParseTime(in).unix_seconds(), seconds) << in;
    for (const char* bad : {"", "yesterday", "2024-05-01 12:30:00Z", "2024-05-01T12:30"})
        EXPECT_TRUE(ParseTime(bad).is_zero()) << bad;
}

TEST(ColorOutcome, ExactWordsOnly) {
    iostreams::IOStreams io;
    io.color_enabled = true;
    const std::pair<std::string, std::string> cases[] = {
        {"answered", io.green("answered")},
        {"running", io.yellow("running")},
        {"no_answer", io.red("no_answer")},
        {"no-answer", io.red("no-answer")},
        {"Failed", "Failed"},
        {"voicemail", "voicemail"},
    };
    for (const auto& [status, want] : cases)
        EXPECT_EQ(ColorOutcome(io, status), want) << status;
    EXPECT_EQ(io.green("answered"), "\x1b[32manswered\x1b[0m");
}

} // namespace
} // namespace quon::pkg::cmdutil
