/*
 * Tests QueryUnescape: '+' becomes a space, %XX escapes in either case decode to any byte
 * including NUL, and a '%' not followed by two hex digits makes the whole result nullopt.
 */
#include "pkg/http/url.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::http {
namespace {

TEST(QueryUnescapeTest, FormDecodingAndBrokenEscapes) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    } cases[] = {
        {"", ""},
        {"plain-text_.~", "plain-text_.~"},
        {"User+said+no", "User said no"},
        {"%3Cb%3E%2b%2B", "<b>++"},
        {"a%20b%e2%82%ac", "a b\xe2\x82\xac"},
        {"%00", std::string(1, '\0')},
        {"%", std::nullopt},
        {"ab%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%4g", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryUnescape(c.in), c.out) << c.in;
    // A round trip through the encoder gives every byte back.
    std::string all;
    // All 256 byte values go through QueryEscape and back, so the encoder and decoder must agree
    // on every byte.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(QueryUnescape(QueryEscape(all)), all);
}

} // namespace
} // namespace quon::pkg::http
