/*
 * Tests value_text, which renders a JSON value as plain text. Numbers take their shortest form,
 * null becomes <nil>, strings appear raw without quotes, arrays are space-separated inside
 * brackets, and objects print as map[key:value ...] with keys sorted.
 */
#include "pkg/jsonio/value_text.hpp"

#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"

namespace quon::pkg::jsonio {
namespace {

TEST(ValueText, NumbersUseShortestGForm) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Shortest digits switch to the exponent form once the decimal exponent reaches 6 or drops
    // below -4. So 999999 and 0.0001 stay as they are, 1000000 becomes 1e+06 and 0.00001 becomes
    // 1e-05, with at least two exponent digits. A large unsigned value is printed as a double.
    const Case cases[] = {
        {"1000000", "1e+06"}, {"1234567", "1.234567e+06"},
        {"123456", "123456"}, {"123456.5", "123456.5"},
        {"0.5", "0.5"},       {"0.00001", "1e-05"},
        {"0.0001", "0.0001"}, {"42", "42"},
        {"-42", "-42"},       {"0", "0"},
        {"1e21", "1e+21"},    {"1.5e300", "1.5e+300"},
        {"-0.0", "-0"},       {"12345678901234567890", "1.2345678901234567e+19"},
        {"999999", "999999"}, {"0.1", "0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_text(parse_json(c.json).value()), c.text) << c.json;
    }
}

TEST(ValueText, CompositeAndScalarValues) {
    const auto v = parse_json(R"({"b":[1,"x y",null,true],"a":{"z":false,"k":"v"},"c":[]})");
    EXPECT_EQ(value_text(v.value()), "map[a:map[k:v z:false] b:[1 x y <nil> true] c:[]]");
    EXPECT_EQ(value_text(nlohmann::json()), "<nil>");
    EXPECT_EQ(value_text(nlohmann::json("<raw>\n")), "<raw>\n");
    EXPECT_EQ(value_text(nlohmann::json::object()), "map[]");
}

} // namespace
} // namespace quon::pkg::jsonio
