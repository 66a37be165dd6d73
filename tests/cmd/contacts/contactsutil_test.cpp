#include "cmd/contacts/contactsutil.hpp"

#include <gtest/gtest.h>

namespace quon::cmd::contacts {
namespace {

using namespace std::chrono_literals;
using pkg::record::Timestamp;

TEST(ContactsUtilTest, FormatPhoneFallsBackToIndiaThenToTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "-"},
        {"+919876543210", "+91 98765 43210"},
        {"9876543210", "+91 98765 43210"},
        {"+14155552671", "+1 415-555-2671"},
        {"+12345", "+1 2345"}, // not valid, still formatted
        {"call me", "call me"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(FormatPhone(in), want) << in;
}

TEST(ContactsUtilTest, HumaniseCountsWholeUnits) {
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
        EXPECT_EQ(Humanise(t, now), want);
}

TEST(ContactsUtilTest, CommaGroupsThousands) {
    EXPECT_EQ(Comma(0), "0");
    EXPECT_EQ(Comma(999), "999");
    EXPECT_EQ(Comma(-1000), "-1,000");
    EXPECT_EQ(Comma(1234567), "1,234,567");
}

TEST(ContactsUtilTest, SlugMakesFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"Q3 Leads / North", "q3-leads--north"},
        {"  __Renewals_2024__ ", "renewals-2024"},
        {"Café Ünïon", "caf-non"},
        {"İstanbul KELVIN\u212A", "istanbul-kelvink"},
        {"!!! ???", "export"},
        {"", "export"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(Slug(in), want) << in;
}

TEST(ContactsUtilTest, TruncateCountsCharacters) {
    const std::string forty(40, 'x');
    EXPECT_EQ(Truncate(forty, 40), forty);
    EXPECT_EQ(Truncate(forty + "y", 40), std::string(39, 'x') + "…");
    EXPECT_EQ(Truncate("ééééé", 4), "ééé…");
    EXPECT_EQ(Truncate("éé", 2), "éé");
}

TEST(ContactsUtilTest, ParseTimeReadsThreeForms) {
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

TEST(ContactsUtilTest, IdentifiersAndNumbersNeverUseExponents) {
    using nlohmann::json;
    const std::pair<json, std::string> cases[] = {
        {json(1234567), "1234567"},
        {json(1234567.0), "1234567"},
        {json(-0.0), "0"},
        {json(0.5), "0.5"},
        {json(1e-7), "0.0000001"},
        {json(1e20), "100000000000000000000"},
        {json(18446744073709551615u), "18446744073709551615"},
        {json("c-42"), "c-42"},
        {json(), "<nil>"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(FormatID(in), want) << in.dump();
}

} // namespace
} // namespace quon::cmd::contacts
