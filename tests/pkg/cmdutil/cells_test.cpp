#include "pkg/cmdutil/cells.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

TEST(FormatPhone, InternationalFormatWithIndiaAsTheFallbackRegion) {
    struct Case {
        std::string in;
        std::string_view missing;
        std::string out;
    };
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
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "\u2014"},  {-5, "\u2014"},    {42, "0m 42s"},  {59, "0m 59s"}, {60, "1m 0s"},
        {125, "2m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationShort(seconds), text) << seconds;
}

} // namespace
} // namespace quon::pkg::cmdutil
