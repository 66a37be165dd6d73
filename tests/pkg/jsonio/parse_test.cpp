/*
 * Tests parse_json and its variants. Whole documents are parsed with unsigned, signed and float
 * numbers kept apart. Every failure message starts with "invalid JSON: " and never shows the
 * library's exception text. Nesting depth is checked on the raw text by nesting_within before
 * parsing, and the caller may pass a bound on the decoded size. The first and ordered variants
 * must enforce the same size bound as the strict parser.
 */
#include "pkg/jsonio/parse.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace quon::pkg::jsonio {
namespace {

TEST(ParseJson, ParsesDocumentsAndKeepsIntegerKinds) {
    // 12345678901234567 is larger than 2^53, so it must be held as an unsigned integer for its
    // value to come back exact.
    const auto v = parse_json(" {\"id\": 12345678901234567, \"n\": -2, \"f\": 2.5} \n").value();
    EXPECT_TRUE(v["id"].is_number_unsigned());
    EXPECT_EQ(v["id"].get<std::uint64_t>(), 12345678901234567u);
    EXPECT_TRUE(v["n"].is_number_integer());
    EXPECT_TRUE(v["f"].is_number_float());
}

TEST(ParseJson, RejectsMalformedText) {
    using namespace std::string_view_literals;
    // Trailing content fails, even when it sits after embedded NUL bytes, and so does a string
    // holding bytes that are not valid UTF-8.
    for (std::string_view bad : {""sv, "{"sv, "[1,]"sv, "{\"a\" 1}"sv, "tru"sv, "1 2"sv,
                                 "\"\xff\""sv, "{\"id\": 9}\0\0#junk"sv, "1\0"sv}) {
        const auto r = parse_json(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message().rfind("invalid JSON: ", 0), 0u) << r.error().message();
        EXPECT_EQ(r.error().message().find("[json.exception"), std::string::npos);
    }
}

TEST(ParseJson, LimitsNestingDepth) {
    // Exactly kMaxParseDepth open brackets, each closed, is the deepest nesting accepted.
    const std::string ok = std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']');
    EXPECT_TRUE(parse_json(ok).has_value());

    // Far deeper than any stack would survive if the parser were reached.
    const std::string deep(1'000'000, '[');
    const auto r = parse_json(deep);
    ASSERT_FALSE(r.has_value());
    // The message names 512 as the limit, and 600 open braces go past it.
    EXPECT_EQ(r.error().message(), "invalid JSON: nesting deeper than 512 levels");
    EXPECT_FALSE(nesting_within(std::string(600, '{'), kMaxParseDepth));
}

TEST(ParseJson, BracketsInsideStringsDoNotCount) {
    // The string holds 1000 '[' characters, an escaped quote and an escaped backslash.
    // nesting_within must skip all of them and see only the outer array, depth 1, which is within
    // 2.
    const std::string text = "[\"" + std::string(1000, '[') + "\\\"[[[\\\\\", \"{{{\"]";
    EXPECT_TRUE(nesting_within(text, 2));
    EXPECT_TRUE(parse_json(text).has_value());
    // An escaped backslash ends the string; the brackets after it count.
    EXPECT_FALSE(nesting_within("[\"\\\\\" , [[", 2));
}

// `{"x":[{},{},...]}`: three bytes of text per value, many times that once
// decoded.
std::string emptyObjects(std::size_t count) {
    // The comma goes before every element except the first.
    std::string text = "{\"x\":[";
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "{}" : ",{}";
    return text + "]}";
}

TEST(ParseJson, DecodedSizeStaysWithinTheGivenBound) {
    const std::string small = emptyObjects(1000);
    EXPECT_TRUE(parse_json(small, 1 << 20).has_value());
    EXPECT_TRUE(parse_json(small).has_value()) << "unbounded unless asked";

    // Each variant is wrapped to one signature; the ordered ones only need to fail or succeed, so
    // their value is dropped.
    struct Case {
        const char* name;
        std::function<Result<nlohmann::json>(std::string_view, std::size_t)> parse;
    } cases[] = {
        {"strict", [](std::string_view t, std::size_t n) { return parse_json(t, n); }},
        {"first", [](std::string_view t, std::size_t n) { return parse_json_first(t, n); }},
        {"ordered",
         [](std::string_view t, std::size_t n) -> Result<nlohmann::json> {
             QUON_TRY(parse_json_ordered(t, n));
             return nlohmann::json();
         }},
        {"first ordered",
         [](std::string_view t, std::size_t n) -> Result<nlohmann::json> {
             QUON_TRY(parse_json_first_ordered(t, n));
             return nlohmann::json();
         }},
    };
    // 64 KiB of text that would take several MiB as a tree; and one long
    // string, which costs its length.
    for (const auto& c : cases) {
        // 64 * 1024 / 3 is 21845 empty objects, about 64 KiB of text, and their decoded form is
        // estimated past the 1 MiB bound.
        auto r = c.parse(emptyObjects(64 * 1024 / 3), 1 << 20);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().message(),
                  "invalid JSON: the value would take more than 1 MiB once decoded")
            << c.name;
        // 2 MiB of 'a' in a single string exceeds 1 MiB by its length alone, with no nesting
        // involved.
        r = c.parse("[\"" + std::string(2 << 20, 'a') + "\"]", 1 << 20);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().message(),
                  "invalid JSON: the value would take more than 1 MiB once decoded")
            << c.name;
    }
}

} // namespace
} // namespace quon::pkg::jsonio
