/*
 * Unit tests for the flow command helpers that need no server: relative-time wording, timestamp
 * parsing, table cell formatting, status colouring and --vars parsing.
 */
#include "cmd/flow/flowutil.hpp"

#include <gtest/gtest.h>

#include "cmd/flow/trigger.hpp"

namespace quon::cmd::flow {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Future times and anything under a minute read as just now. Each unit is floored, so 23h59m gives
// 23 hours, 364 days gives 12 months and 400 days gives 1 year. A zero Timestamp prints as a dash.
TEST(FlowUtil, HumaniseSteps) {
    const auto now = Clock::now();
    auto at = [&](Clock::duration ago) { return Timestamp::from(now - ago); };
    struct Case {
        Clock::duration ago;
        std::string want;
    } cases[] = {
        {-5min, "just now"},          {59s, "just now"},         {60s, "1 minute ago"},
        {59min, "59 minutes ago"},    {1h, "1 hour ago"},        {23h + 59min, "23 hours ago"},
        {24h, "1 day ago"},           {29 * 24h, "29 days ago"}, {31 * 24h, "1 month ago"},
        {364 * 24h, "12 months ago"}, {400 * 24h, "1 year ago"}, {3 * 365 * 24h, "3 years ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Humanise(at(c.ago), now), c.want) << c.want;
    EXPECT_EQ(Humanise(Timestamp{}, now), "-");
}

TEST(FlowUtil, ParseTimeForms) {
    // A bare date is read as midnight UTC.
    EXPECT_EQ(ParseTime("2024-03-01").unix_seconds(), 1709251200);
    // The time 10:20:30 adds 37230 seconds and is read as UTC.
    EXPECT_EQ(ParseTime("2024-03-01 10:20:30").unix_seconds(), 1709251200 + 37230);
    // The +02:00 offset moves 10:20:30 back to 08:20:30 UTC, which is 30030 seconds; the .5
    // fraction does not count toward whole seconds.
    EXPECT_EQ(ParseTime("2024-03-01T10:20:30.5+02:00").unix_seconds(), 1709251200 + 30030);
    // Input that is not one of the three forms, or that names an impossible date or hour, gives
    // the zero timestamp rather than an error.
    for (auto bad : {"", "03/01/2024", "2024-02-30", "2024-03-01 24:00:00", "2024-03-01T10:20",
                     "2024-03-01x", "yesterday"})
        EXPECT_TRUE(ParseTime(bad).is_zero()) << bad;
}

TEST(FlowUtil, Cells) {
    // Minutes are not carried into hours (90min gives 90m 00s), and a negative duration is clamped
    // to zero.
    EXPECT_EQ(FormatDuration(125s), "2m 05s");
    EXPECT_EQ(FormatDuration(90min), "90m 00s");
    EXPECT_EQ(FormatDuration(-3s), "0m 00s");
    EXPECT_EQ(Comma(-1234), "-1,234");
    EXPECT_EQ(Comma(1234567), "1,234,567");
    EXPECT_EQ(plural(1, "minute"), "1 minute");
    EXPECT_EQ(plural(0, "day"), "0 days");
    EXPECT_EQ(Truncate("abcdef", 6), "abcdef");
    // The ellipsis counts toward the limit: seven characters at limit 6 keep five characters plus
    // the ellipsis.
    EXPECT_EQ(Truncate("abcdefg", 6), "abcde\u2026");
    EXPECT_EQ(Truncate("\u00e9\u00e9\u00e9\u00e9", 3),
              "\u00e9\u00e9\u2026"); // characters, not bytes
}

TEST(FlowUtil, ColourStatusMatchesWholeWordsOnly) {
    pkg::iostreams::IOStreams io;
    io.color_enabled = true;
    EXPECT_EQ(ColourStatus(io, "published"), "\x1b[32mpublished\x1b[0m");
    EXPECT_EQ(ColourStatus(io, "waiting_for_input"), "\x1b[33mwaiting_for_input\x1b[0m");
    EXPECT_EQ(ColourStatus(io, "archived"), "\x1b[31marchived\x1b[0m");
    // The status must equal a known word exactly. A different case, leading spaces or extra text
    // leave it uncoloured, and unknown statuses such as queued stay plain.
    for (auto plain : {"Published", " active", "published (active)", "queued"})
        EXPECT_EQ(ColourStatus(io, plain), plain);
    io.color_enabled = false;
    EXPECT_EQ(ColourStatus(io, "failed"), "failed");
}

TEST(FlowUtil, ParseVars) {
    // A repeated key keeps its last value, and only the first '=' splits the entry. Empty values
    // are allowed, and spaces are kept on both sides.
    auto vars = ParseVars({"lang=de", "lang=fr", "expr=a=b", "empty=", " spaced = x "});
    ASSERT_TRUE(vars) << vars.error().message();
    EXPECT_EQ(*vars, (std::map<std::string, std::string>{
                         {"lang", "fr"}, {"expr", "a=b"}, {"empty", ""}, {" spaced ", " x "}}));
    // A missing '=' or an empty key fails, and the message quotes the offending entry even when it
    // follows a valid one.
    for (std::string bad : {"novalue", "=x", ""}) {
        auto r = ParseVars({"ok=1", bad});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "--vars \"" + bad + "\": expected KEY=VAL");
    }
}

} // namespace
} // namespace quon::cmd::flow
