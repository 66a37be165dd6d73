/*
 * Tests ID parsing and ID path building. ParseID is checked as a plain decimal reader, with and
 * without the positive range, and with per-command rules whose refusal messages are compared word
 * for word. IdPath is checked to escape the ID so it stays one path segment.
 */
#include "pkg/cmdutil/ids.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

TEST(ParseIDTest, AcceptsDecimalIntegersOnly) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> any, positive;
    };
    // Only an optional + and decimal digits are accepted, leading zeros included. Spaces, hex,
    // exponents, a letter O and values past INT64_MAX are refused. The positive range also refuses
    // 0 and negatives.
    const Case cases[] = {
        {"42", 42, 42},
        {"+7", 7, 7},
        {"010", 10, 10},
        {"0", 0, std::nullopt},
        {"-3", -3, std::nullopt},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"11O", std::nullopt, std::nullopt},
        {"12/../../x", std::nullopt, std::nullopt},
        {"5abc", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseID(c.text), c.any) << c.text;
        EXPECT_EQ(ParseID(c.text, IdRange::positive), c.positive) << c.text;
    }
}

TEST(ParseIDTest, RefusalsKeepEachCommandsWording) {
    struct Case {
        const IdRule& rule;
        std::string_view text;
        std::string message;
    };
    // Each rule carries its own command's wording. kTerseCampaignID is the only one whose message
    // omits the input.
    const Case cases[] = {
        {kCallID, "abc", R"(invalid call ID "abc": strconv.ParseInt: parsing "abc": invalid syntax)"},
        {kCampaignID, "7x", R"(invalid campaign id "7x")"},
        {kPositiveCampaignID, "0", R"(campaign id must be a positive integer, got "0")"},
        {kTerseCampaignID, "-1", "campaign id must be positive integer"},
        {kContactID, "a b", R"(contact id must be a positive integer, got "a b")"},
        {kDatabaseID, "x", R"(db id must be a positive integer, got "x")"},
        {kFlowID, "1e3", R"(flow id must be a positive integer, got "1e3")"},
    };
    for (const auto& c : cases) {
        auto id = ParseID(c.text, c.rule);
        ASSERT_FALSE(id) << c.text;
        EXPECT_EQ(id.error().message(), c.message);
    }
    EXPECT_EQ(ParseID("12", kPositiveCampaignID).value(), 12);
}

TEST(IdPathTest, TheIdIsOneSegment) {
    EXPECT_EQ(IdPath("/api/v1/contacts", "42"), "/api/v1/contacts/42");
    // The ID is percent-escaped, so "../7" becomes "..%2F7" and cannot climb a level. The third
    // argument is appended as given.
    EXPECT_EQ(IdPath("/api/v1/databases", "../7", "/contacts"), "/api/v1/databases/..%2F7/contacts");
    // ?, = and # are escaped too, so an ID cannot add a query or fragment.
    EXPECT_EQ(IdPath("/api/v1/contacts", "5?a=b#c"), "/api/v1/contacts/5%3Fa%3Db%23c");
}

} // namespace
} // namespace quon::pkg::cmdutil
