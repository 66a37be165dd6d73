/*
 * Tests the cell helpers, which turn timestamps, durations, phone numbers and status words into
 * short table text, and the two truncation helpers. Each test loops over a table of cases and tags
 * any failure with its input, so the failing row is named. The time tests pass an explicit now, so
 * results never depend on how much wall-clock time passes during the test. HumaniseAgo, ParseTime,
 * Truncate and FormatPhone each have two tests, and both sets of rows must hold at once.
 */
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/format.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using record::Timestamp;

TEST(HumaniseAgo, Steps) {
    // The same now is used to build each time and to judge it, so elapsed spans are exact. 23h +
    // 59min counts in whole hours and reads 23, not 24. A negative ago is a future time and still
    // reads "just now".
    const auto now = Clock::now();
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
        EXPECT_EQ(HumaniseAgo(Timestamp::from(now - c.ago), now), c.want) << c.want;
    // A zero Timestamp stands for no time at all and shows "-" instead of an elapsed span.
    EXPECT_EQ(HumaniseAgo(Timestamp{}, now), "-");
}

TEST(ParseTime, Forms) {
    constexpr std::int64_t kMarch1 = 1709251200; // 2024-03-01T00:00:00Z
    // A form without an offset is read as UTC. With +02:00, 10:20:30 is 08:20:30Z, which gives
    // kMarch1 + 8*3600 + 20*60 + 30 = kMarch1 + 30030. Fractions of a second are dropped, not
    // rounded, so .5 keeps the same whole second.
    struct Case {
        const char* text;
        std::int64_t want;
    } cases[] = {
        {"2024-03-01", kMarch1},
        {"2024-03-01 10:20:30", kMarch1 + 37230},
        {"2024-03-01 10:20:30.5", kMarch1 + 37230},
        {"2024-03-01T10:20:30.5+02:00", kMarch1 + 30030},
        {"2024-03-01T10:20:30Z", kMarch1 + 37230},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTime(c.text).unix_seconds(), c.want) << c.text;
    // A refused text yields a zero Timestamp, not an error. Each bad row breaks one rule: wrong
    // field order, a day its month lacks, hour 24, missing seconds, or trailing text.
    for (auto bad : {"", "03/01/2024", "2024-02-30", "2024-03-01 24:00:00", "2024-03-01T10:20",
                     "2024-03-01x", "yesterday"})
        EXPECT_TRUE(ParseTime(bad).is_zero()) << bad;
}

TEST(Durations, MinutesPadded) {
    // Minutes never roll into hours, so 90*60 gives "90m", and seconds pad to two digits. A
    // negative count is clamped to zero.
    EXPECT_EQ(DurationMinutesPadded(125), "2m 05s");
    EXPECT_EQ(DurationMinutesPadded(90 * 60), "90m 00s");
    EXPECT_EQ(DurationMinutesPadded(0), "0m 00s");
    EXPECT_EQ(DurationMinutesPadded(-3), "0m 00s");
}

TEST(Plural, OneAndMany) {
    EXPECT_EQ(Plural(1, "minute"), "1 minute");
    EXPECT_EQ(Plural(0, "day"), "0 days");
    EXPECT_EQ(Plural(3, "hour"), "3 hours");
}

TEST(Truncate, CountsCharacters) {
    // The limit counts characters and includes the ellipsis. With 6, "abcdefg" keeps five letters
    // plus the ellipsis, while a text of exactly 6 stays whole.
    EXPECT_EQ(Truncate("abcdef", 6), "abcdef");
    EXPECT_EQ(Truncate("abcdefg", 6), "abcde\u2026");
    EXPECT_EQ(Truncate("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
    EXPECT_EQ(Truncate("abc", 0), "");
    EXPECT_EQ(Truncate("", 5), "");
}

TEST(TruncateBytes, KeepsWholeCharacters) {
    // Here the limit is in bytes, and an over-long text keeps at most max - 1 bytes before the
    // ellipsis. So 33 a's with max 32 keep 31.
    const std::string a32(32, 'a');
    const std::string a33(33, 'a');
    struct Case {
        std::string text;
        std::size_t max;
        std::string want;
    } cases[] = {
        {a32, 32, a32},
        {a33, 32, std::string(31, 'a') + "\u2026"},
        // "é" is two bytes: at bytes 30-31 a cut after 31 bytes would split it.
        {std::string(30, 'b') + "\u00e9cc", 32, std::string(30, 'b') + "\u2026"},
        // A four-byte character straddling the cut goes whole.
        {"0123456789abcde\U0001F600xyz", 18, "0123456789abcde\u2026"},
        {"0123456789abcdefghijk", 18, "0123456789abcdefg\u2026"},
        {"", 18, ""},
        // Bytes that are no UTF-8 count as characters of their own.
        {std::string(40, '\xff'), 10, std::string(9, '\xff') + "\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateBytes(c.text, c.max), c.want) << c.text;
}

TEST(FormatPhone, InternationalFormatWithIndiaAsTheFallbackRegion) {
    struct Case {
        std::string in;
        std::string_view missing;
        std::string out;
    };
    // The second field picks what an empty number shows. Text that cannot be read as a number
    // comes back unchanged.
    const Case cases[] = {
        {"+16502530000", kEmDash, "+1 650-253-0000"},
        {"+442071838750", kEmDash, "+44 20 7183 8750"},
        {"9876543210", kEmDash, "+91 98765 43210"}, // no country code: read as Indian
        {"", kEmDash, "\u2014"},
        {"", kHyphen, "-"},
        {"not a phone", kEmDash, "not a phone"},
        {"+", kEmDash, "+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPhone(c.in, c.missing), c.out) << c.in;
}

TEST(DurationShort, MinutesSecondsAndHours) {
    // Zero and negative spans show an em dash. Under an hour the text is minutes and unpadded
    // seconds. From an hour up it is hours and minutes with seconds dropped, so 3725 (1h 2m 5s)
    // shows "1h 2m".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "\u2014"},  {-5, "\u2014"},    {42, "0m 42s"},  {59, "0m 59s"}, {60, "1m 0s"},
        {125, "2m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationShort(seconds), text) << seconds;
}

TEST(FormatPhone, FallsBackToIndiaThenToTheText) {
    // A number already starting with +91 formats the same as a bare ten-digit one. "+12345" is no
    // valid number, yet it is still split after its country code.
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
    // ago(d) is a time d before now, so ago(-24h) is a day ahead and reads "just now". Counts are
    // of whole units: 45 days is one month and 800 days two years.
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

TEST(Truncate, KeepsWholeCharacters) {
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
    // The offset form with nine fraction digits maps to the same second as the Z form, because
    // 14:30+02:00 is 12:30Z.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"2024-05-01T12:30:00Z", 1714566600}, {"2024-05-01T14:30:00.123456789+02:00", 1714566600},
        {"2024-05-01 12:30:00", 1714566600},  {"2024-05-01 12:30:00.5", 1714566600},
        {"2024-05-01", 1714521600},
    };
    for (const auto& [in, seconds] : cases)
        EXPECT_EQ(ParseTime(in).unix_seconds(), seconds) << in;
    // A Z after the space-separated form is refused, as is a T form without seconds.
    for (const char* bad : {"", "yesterday", "2024-05-01 12:30:00Z", "2024-05-01T12:30"})
        EXPECT_TRUE(ParseTime(bad).is_zero()) << bad;
}

TEST(ColorOutcome, ExactWordsOnly) {
    iostreams::IOStreams io;
    io.color_enabled = true;
    // Matching is exact and case-sensitive, so "Failed" stays plain. Both no_answer and no-answer
    // are red.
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
