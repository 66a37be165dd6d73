#include "cli/quote.hpp"

#include <gtest/gtest.h>

namespace quon::cli {
namespace {

TEST(QuoteTest, EscapesLikeGo) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"quon auth", R"("quon auth")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"it's", R"("it's")"},
        {"a\nb\tc\r", R"("a\nb\tc\r")"},
        {"\a\b\f\v", R"("\a\b\f\v")"},
        {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
        {std::string("nul\0", 4), R"("nul\x00")"},
        {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x93\x9e",
         "\"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x93\x9e\""},
        {"\xc2\x85", R"("\u0085")"},     // C1 control
        {"\xc2\xa0", R"("\u00a0")"},     // no-break space
        {"\xe2\x80\xa8", R"("\u2028")"}, // line separator
        {"\xef\xbb\xbf", R"("\ufeff")"},
        {"\xf3\xb0\x80\x80", R"("\U000f0000")"}, // private use plane
        {"\xff", R"("\xff")"},                   // not UTF-8
        {"\xc3", R"("\xc3")"},                   // truncated sequence
        {"\xc0\xaf", R"("\xc0\xaf")"},           // overlong
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},   // surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote(c.in), c.want) << c.want;
}

TEST(QuoteTest, QuotesSingleBytes) {
    EXPECT_EQ(quote_char('z'), "'z'");
    EXPECT_EQ(quote_char('\''), R"('\'')");
    EXPECT_EQ(quote_char('"'), R"('"')");
    EXPECT_EQ(quote_char('\n'), R"('\n')");
    EXPECT_EQ(quote_char('\x01'), R"('\x01')");
    // A lone byte above 0x7f is escaped as a byte, not read as the start of a code point.
    EXPECT_EQ(quote_char('\xc3'), R"('\xc3')");
}

} // namespace
} // namespace quon::cli
