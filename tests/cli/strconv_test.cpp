/*
 * Checks the string conversions that follow Go's strconv: integer parsing with base prefixes and
 * bit-size limits, decimal-only id parsing, float and boolean parsing, and shortest float
 * formatting. Every failure is checked by its full message. That message names the function,
 * quotes the input and says either invalid syntax or value out of range.
 */
#include "cli/strconv.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quon::cli {
namespace {

TEST(StrconvTest, ParsesIntegersWithGoSyntax) {
    struct Case {
        std::string in;
        int bits;
        std::int64_t want;
    };
    // The base comes from the prefix: 0x is hex, 0o or a bare leading 0 is octal, and 0b is
    // binary. Underscores may follow a prefix or sit between digits. bits bounds the result, so
    // 2147483647 fits in 32 bits while the 64-bit extremes fit in 64.
    const Case cases[] = {
        {"50", 64, 50},
        {"-7", 64, -7},
        {"+7", 64, 7},
        {"0", 64, 0},
        {"0x1F", 64, 31},
        {"0o17", 64, 15},
        {"017", 64, 15},
        {"0b101", 64, 5},
        {"1_000", 64, 1000},
        {"0x_ff", 64, 255},
        {"9223372036854775807", 64, INT64_MAX},
        {"-9223372036854775808", 64, INT64_MIN},
        {"2147483647", 32, 2147483647},
        {"-2147483648", 32, -2147483648LL},
    };
    for (const auto& c : cases) {
        auto got = parse_int(c.in, c.bits);
        ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.in;
    }
}

TEST(StrconvTest, RejectsIntegersWithGoMessages) {
    struct Case {
        std::string in;
        int bits;
        std::string want;
    };
    // Syntax is judged before range. "08" is invalid because the leading 0 makes it octal, a lone
    // sign or prefix has no digits, and leading, trailing or doubled underscores are refused. A
    // well-formed number too large for bits reports out of range instead.
    const Case cases[] = {
        {"x", 64, R"(strconv.ParseInt: parsing "x": invalid syntax)"},
        {"", 64, R"(strconv.ParseInt: parsing "": invalid syntax)"},
        {"-", 64, R"(strconv.ParseInt: parsing "-": invalid syntax)"},
        {"1.5", 64, R"(strconv.ParseInt: parsing "1.5": invalid syntax)"},
        {" 5", 64, R"(strconv.ParseInt: parsing " 5": invalid syntax)"},
        {"08", 64, R"(strconv.ParseInt: parsing "08": invalid syntax)"},
        {"0x", 64, R"(strconv.ParseInt: parsing "0x": invalid syntax)"},
        {"1__0", 64, R"(strconv.ParseInt: parsing "1__0": invalid syntax)"},
        {"_1", 64, R"(strconv.ParseInt: parsing "_1": invalid syntax)"},
        {"1_", 64, R"(strconv.ParseInt: parsing "1_": invalid syntax)"},
        {"99999999999999999999", 64,
         R"(strconv.ParseInt: parsing "99999999999999999999": value out of range)"},
        {"9223372036854775808", 64,
         R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
        {"2147483648", 32, R"(strconv.ParseInt: parsing "2147483648": value out of range)"},
        {"-2147483649", 32, R"(strconv.ParseInt: parsing "-2147483649": value out of range)"},
    };
    for (const auto& c : cases) {
        auto got = parse_int(c.in, c.bits);
        ASSERT_FALSE(got.has_value()) << c.in;
        EXPECT_EQ(got.error().message(), c.want);
    }
}

TEST(StrconvTest, DecimalIdsTakeNoPrefixes) {
    // parse_decimal reads base 10 only, so "010" is ten rather than eight, and hex prefixes and
    // underscores are syntax errors. Its messages still carry the ParseInt prefix.
    const std::pair<std::string, std::int64_t> good[] = {
        {"42", 42}, {"010", 10}, {"+7", 7}, {"-3", -3}, {"-9223372036854775808", INT64_MIN}};
    for (const auto& [in, want] : good) {
        auto got = parse_decimal(in);
        ASSERT_TRUE(got.has_value()) << in << ": " << got.error().message();
        EXPECT_EQ(*got, want) << in;
    }
    const std::pair<std::string, std::string> bad[] = {
        {"abc", R"(strconv.ParseInt: parsing "abc": invalid syntax)"},
        {"0x10", R"(strconv.ParseInt: parsing "0x10": invalid syntax)"},
        {"1_000", R"(strconv.ParseInt: parsing "1_000": invalid syntax)"},
        {"", R"(strconv.ParseInt: parsing "": invalid syntax)"},
        {"+", R"(strconv.ParseInt: parsing "+": invalid syntax)"},
        {"9223372036854775808",
         R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
        {"99999999999999999999999",
         R"(strconv.ParseInt: parsing "99999999999999999999999": value out of range)"},
    };
    for (const auto& [in, want] : bad) {
        auto got = parse_decimal(in);
        ASSERT_FALSE(got.has_value()) << in;
        EXPECT_EQ(got.error().message(), want);
    }
}

TEST(StrconvTest, ParsesFloats) {
    struct Case {
        std::string in;
        double want;
    };
    // Underscores, signs and hex mantissas with a p exponent are accepted, and underflow such as
    // 1e-400 yields 0 without an error.
    const Case cases[] = {
        {"1.5", 1.5}, {".5", 0.5},         {"-2", -2},       {"+3e2", 300},    {"2E-3", 0.002},
        {"1e6", 1e6}, {"1_000.5", 1000.5}, {"0x1p-2", 0.25}, {"-0x1.8p1", -3}, {"1e-400", 0},
    };
    for (const auto& c : cases) {
        auto got = parse_float(c.in);
        ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
        EXPECT_DOUBLE_EQ(*got, c.want) << c.in;
    }
    EXPECT_TRUE(std::isinf(*parse_float("Inf")));
    EXPECT_LT(*parse_float("-infinity"), 0);
    EXPECT_TRUE(std::isnan(*parse_float("NaN")));

    // A hex mantissa without a p exponent, NaN with a payload, a doubled sign and a suffix after
    // inf are all syntax errors. Only overflow, as with 1e400, reports out of range.
    for (std::string bad : {"", "x", "1.5x", " 1", "0x1.8", "nan(1)", "--1", "1__0", "inf_"}) {
        auto got = parse_float(bad);
        ASSERT_FALSE(got.has_value()) << bad;
        EXPECT_EQ(got.error().message(),
                  "strconv.ParseFloat: parsing \"" + bad + "\": invalid syntax");
    }
    EXPECT_EQ(parse_float("1e400").error().message(),
              R"(strconv.ParseFloat: parsing "1e400": value out of range)");
}

TEST(StrconvTest, ParsesBooleansLikeGo) {
    // Only these spellings count; mixed case such as tRue, words such as yes, and the empty string
    // are refused.
    for (std::string t : {"1", "t", "T", "TRUE", "true", "True"})
        EXPECT_TRUE(*parse_bool(t)) << t;
    for (std::string f : {"0", "f", "F", "FALSE", "false", "False"})
        EXPECT_FALSE(*parse_bool(f)) << f;
    for (std::string bad : {"maybe", "yes", "tRue", ""}) {
        ASSERT_FALSE(parse_bool(bad).has_value()) << bad;
    }
    EXPECT_EQ(parse_bool("maybe").error().message(),
              R"(strconv.ParseBool: parsing "maybe": invalid syntax)");
}

TEST(StrconvTest, FormatsFloatsShortest) {
    struct Case {
        double in;
        std::string want;
    };
    // Exponent form starts once the decimal exponent reaches 6 or drops below -4. 123456 and
    // 0.0001 stay plain, while 1234567 becomes 1.234567e+06 and 0.00001 becomes 1e-05, with the
    // exponent written with a sign and at least two digits.
    const Case cases[] = {
        {0, "0"},           {1.5, "1.5"},       {-2, "-2"},
        {123456, "123456"}, {1e6, "1e+06"},     {1234567, "1.234567e+06"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {0.1, "0.1"},
        {1e21, "1e+21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_float(c.in), c.want);
}

} // namespace
} // namespace quon::cli
