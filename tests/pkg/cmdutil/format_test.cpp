/*
 * Tests the number, size, relative-time and status-colour formatters used in command output. Each
 * case table pins exact strings, so moving a unit boundary, a rounding rule or a colour table
 * means changing rows here. FormatRelativeTime gets a fixed now, which keeps its date rows the
 * same on every run.
 */
#include "pkg/cmdutil/format.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

using namespace std::chrono;

TEST(FormatInt, GroupsThousands) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {-12345, "-12,345"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    // The two int64 limits show that grouping copes with the most negative value, whose magnitude
    // no int64 can hold.
    for (const auto& c : cases)
        EXPECT_EQ(FormatInt(c.n), c.text) << c.n;
}

TEST(FormatPercent, FractionsAreScaledOthersAreNot) {
    struct Case {
        double v;
        const char* text;
    };
    // Values from 0 to 1 are read as fractions and scaled by 100, while values outside that range
    // are taken as percentages already. So 1 gives 100.0% but 1.5 gives 1.5%, and 0.12345 rounds
    // to one decimal as 12.3%.
    const Case cases[] = {{0.5, "50.0%"}, {1, "100.0%"},      {0, "0.0%"},
                          {1.5, "1.5%"},  {42, "42.0%"},      {100, "100.0%"},
                          {-5, "-5.0%"},  {0.12345, "12.3%"}, {0.0005, "0.1%"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatPercent(c.v), c.text) << c.v;
}

TEST(FormatBytes, PowersOf1024) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    // Below 1024 the count prints in bytes, and each unit above divides by 1024 again, up to TB.
    // Small results keep a decimal (1536 gives 1.5 KB), larger ones none (104857 / 1024 = 102.4
    // gives 102 KB). 1048575 rounds to 1024 KB yet stays in KB.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {100 * 1024, "100 KB"},
        {104857, "102 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {200LL << 20, "200 MB"},
        {3LL << 30, "3.0 GB"},
        {5LL << 40, "5.0 TB"},
        {2048LL << 40, "2048 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
}

TEST(FormatRelativeTime, BucketsElapsedTime) {
    // now is fixed at noon UTC. Seven days back prints a date, not days, and any future time, even
    // one second ahead, prints its own date.
    const auto now = sys_days{2024y / May / 10} + 12h;
    struct Case {
        system_clock::duration ago;
        const char* text;
    };
    const Case cases[] = {
        {0s, "just now"},
        {59s, "just now"},
        {59s + 999ms, "just now"},
        {60s, "1 minute ago"},
        {61s, "1 minute ago"},
        {59min + 59s, "59 minutes ago"},
        {1h, "1 hour ago"},
        {2h, "2 hours ago"},
        {23h + 59min, "23 hours ago"},
        {24h, "1 day ago"},
        {days(6) + 23h, "6 days ago"},
        {days(7), "2024-05-03"},
        {-1s, "2024-05-10"},
        {-days(3), "2024-05-13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRelativeTime(record::Timestamp::from(now - c.ago), now), c.text);
    }
    // Unlike HumaniseAgo, a zero time here shows an em dash.
    EXPECT_EQ(FormatRelativeTime(record::Timestamp(), now), "\u2014");
    // The date of an old time is its UTC date, whatever zone it was given in.
    const auto late_local = record::parse_rfc3339("2024-04-01T23:30:00-05:00").value();
    EXPECT_EQ(FormatRelativeTime(late_local, now), "2024-04-02");
}

TEST(ColorStatus, ColoursKnownWordsOnly) {
    iostreams::IOStreams io;
    io.color_enabled = true;
    // Matching ignores case and surrounding spaces, but the text comes back as given. "complete",
    // "in progress" and "activeX" are not in the table and stay plain.
    EXPECT_EQ(ColorStatus(io, "Completed"), "\x1b[32mCompleted\x1b[0m");
    EXPECT_EQ(ColorStatus(io, " PAUSED "), "\x1b[33m PAUSED \x1b[0m");
    EXPECT_EQ(ColorStatus(io, "no-answer"), "\x1b[31mno-answer\x1b[0m");
    EXPECT_EQ(ColorStatus(io, "in_progress"), "\x1b[33min_progress\x1b[0m");
    for (const char* plain : {"complete", "in progress", "", "activeX", "unknown"}) {
        EXPECT_EQ(ColorStatus(io, plain), plain);
    }
    io.color_enabled = false;
    EXPECT_EQ(ColorStatus(io, "failed"), "failed");
}

// The flow commands read a status by its exact text; their table of words
// differs from ColorStatus's ("running" is yellow there).
TEST(ColorFlowStatus, ExactWordsOnly) {
    iostreams::IOStreams io;
    io.color_enabled = true;
    struct Case {
        const char* status;
        const char* want;
    } cases[] = {
        {"published", "\x1b[32mpublished\x1b[0m"},
        {"running", "\x1b[33mrunning\x1b[0m"},
        {"waiting_for_input", "\x1b[33mwaiting_for_input\x1b[0m"},
        {"archived", "\x1b[31marchived\x1b[0m"},
        {"Published", "Published"},
        {" active", " active"},
        {"published (active)", "published (active)"},
        {"queued", "queued"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorFlowStatus(io, c.status), c.want) << c.status;
    // The same word is green through ColorStatus, so the two tables cannot be merged.
    EXPECT_EQ(ColorStatus(io, "running"), "\x1b[32mrunning\x1b[0m");
    io.color_enabled = false;
    EXPECT_EQ(ColorFlowStatus(io, "failed"), "failed");
}

} // namespace
} // namespace quon::pkg::cmdutil
