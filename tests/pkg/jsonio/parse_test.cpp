#include "pkg/jsonio/parse.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::jsonio {
namespace {

TEST(ParseJson, ParsesDocumentsAndKeepsIntegerKinds) {
    const auto v = parse_json(" {\"id\": 12345678901234567, \"n\": -2, \"f\": 2.5} \n").value();
    EXPECT_TRUE(v["id"].is_number_unsigned());
    EXPECT_EQ(v["id"].get<std::uint64_t>(), 12345678901234567u);
    EXPECT_TRUE(v["n"].is_number_integer());
    EXPECT_TRUE(v["f"].is_number_float());
}

TEST(ParseJson, RejectsMalformedText) {
    using namespace std::string_view_literals;
    for (std::string_view bad : {""sv, "{"sv, "[1,]"sv, "{\"a\" 1}"sv, "tru"sv, "1 2"sv,
                                 "\"\xff\""sv, "{\"id\": 9}\0\0#junk"sv, "1\0"sv}) {
        const auto r = parse_json(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message().rfind("invalid JSON: ", 0), 0u) << r.error().message();
        EXPECT_EQ(r.error().message().find("[json.exception"), std::string::npos);
    }
}

TEST(ParseJson, LimitsNestingDepth) {
    const std::string ok = std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']');
    EXPECT_TRUE(parse_json(ok).has_value());

    // Far deeper than any stack would survive if the parser were reached.
    const std::string deep(1'000'000, '[');
    const auto r = parse_json(deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid JSON: nesting deeper than 512 levels");
    EXPECT_FALSE(nesting_within(std::string(600, '{'), kMaxParseDepth));
}

TEST(ParseJson, BracketsInsideStringsDoNotCount) {
    const std::string text = "[\"" + std::string(1000, '[') + "\\\"[[[\\\\\", \"{{{\"]";
    EXPECT_TRUE(nesting_within(text, 2));
    EXPECT_TRUE(parse_json(text).has_value());
    // An escaped backslash ends the string; the brackets after it count.
    EXPECT_FALSE(nesting_within("[\"\\\\\" , [[", 2));
}

} // namespace
} // namespace quon::pkg::jsonio
