/*
 * Table tests for two helpers. Slug turns a display name into a lowercase file-name stem and falls
 * back to "export" when nothing usable remains. FormatID prints JSON identifiers and numbers in
 * plain decimal, never with an exponent.
 */
#include "cmd/contacts/contactsutil.hpp"

#include <gtest/gtest.h>

namespace quon::cmd::contacts {
namespace {

TEST(ContactsUtilTest, SlugMakesFileNames) {
    // Most accented letters are dropped rather than folded ("Café" gives "caf"), but İ and the
    // Kelvin sign lowercase to i and k.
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
