/*
 * Checks the small display helpers used by the calls commands: picking a phone number from a
 * call's attributes, rendering a start time, tagging a campaign and colouring a status. Each test
 * runs a table of inputs, or a short series of calls, through one helper and compares the exact
 * text it returns. Where a case is tabled, the input is printed on failure.
 */
#include "cmd/calls/shared.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace quon::cmd::calls {
namespace {

using namespace std::chrono;

// Builds a Call that carries only the given attributes, copied key by key, so each case sets
// nothing else on the call.
Call withAttributes(nlohmann::json attributes) {
    Call c;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        c.attributes[it.key()] = it.value();
    return c;
}

TEST(CallPhoneTest, FirstNonEmptyTextAttributeWins) {
    // phone_number wins over destination_number when both hold non-empty text, and a call with no
    // phone key, or no attributes at all, gives an empty string.
    struct Case {
        nlohmann::json attributes;
        std::string phone;
    } cases[] = {
        {{{"phone_number", "+16502530000"}, {"destination_number", "+442071838750"}},
         "+16502530000"},
        // A number-typed phone is skipped, so is an empty text.
        {{{"phone_number", 9876543210}, {"destination_number", "+442071838750"}}, "+442071838750"},
        {{{"phone_number", ""}, {"original_phone", "9876543210"}}, "9876543210"},
        {{{"name", "Asha"}}, ""},
        {nlohmann::json::object(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAttributes(c.attributes).Phone(), c.phone) << c.attributes.dump();
}

TEST(FormatStartedAtTest, RelativeWithinADayElseLocalMonthDayTime) {
    // The POSIX TZ string sets a fixed zone five and a half hours ahead of UTC with no daylight
    // rule, so the absolute form below comes out the same on any machine.
    quon::testing::ScopedEnv tz("TZ", "IST-5:30");
    const auto now = sys_days{2024y / March / 10} + 12h;
    // at(d) gives the timestamp d before now; a negative d lands in the future.
    auto at = [&](system_clock::duration ago) { return std::optional(Timestamp::from(now - ago)); };
    // A missing timestamp and a default-constructed one both render as the em dash.
    EXPECT_EQ(FormatStartedAt(std::nullopt, now), "\u2014");
    EXPECT_EQ(FormatStartedAt(Timestamp{}, now), "\u2014");
    // Twenty-three hours is still inside a day, so the relative wording is used.
    EXPECT_EQ(FormatStartedAt(at(23h), now), "23 hours ago");
    EXPECT_EQ(FormatStartedAt(at(-2h), now), "2024-03-10"); // the future goes to the relative form
    // 25 hours back: 2024-03-09 11:00 UTC, 16:30 in India.
    EXPECT_EQ(FormatStartedAt(at(25h), now), "Mar 9 16:30");
    EXPECT_EQ(FormatStartedAt(Timestamp(1709802300, 0), now), "Mar 7 14:35");
}

TEST(CellsTest, CampaignTagAndStatus) {
    // Only positive IDs get a tag; zero and negative ones render as the dash.
    EXPECT_EQ(CampaignTag(42), "#42");
    EXPECT_EQ(CampaignTag(0), "\u2014");
    EXPECT_EQ(CampaignTag(-1), "\u2014");

    pkg::iostreams::IOStreams io;
    io.color_enabled = true;
    // An empty status renders as the dash even with colour on.
    EXPECT_EQ(StatusColored(io, ""), "\u2014");
    // With colour enabled the status text is wrapped in the ANSI green code and a reset.
    EXPECT_EQ(StatusColored(io, "answered"), "\x1b[32manswered\x1b[0m");
    // Server text is made safe before the colour goes on.
    EXPECT_EQ(StatusColored(io, "busy\x1b[2J"), "busy^[[2J");
}

} // namespace
} // namespace quon::cmd::calls
