/*
 * Tests the JSON writer. encode lays a value out compact or with two-space indentation, and sorts
 * generic objects by key bytes while ordered objects keep their insertion order. Strings are
 * escaped for web use, and broken UTF-8 is replaced. Integers print exactly and floats in their
 * shortest form. Non-finite numbers and excess depth fail. The streaming Writer, driven by begin,
 * key, value and end calls in document order, must produce the same text as encode.
 */
#include "pkg/jsonio/writer.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"

namespace quon::pkg::jsonio {
namespace {

std::string pretty(const nlohmann::json& v) {
    return encode(v, Layout::indented).value();
}
std::string compact(const nlohmann::json& v) {
    return encode(v, Layout::compact).value();
}

TEST(Writer, IndentedLayoutMatchesTwoSpaceForm) {
    // The input lists b first, yet keys come out sorted, and empty containers stay on one line as
    // {} and [] even in the indented layout.
    const auto v = parse_json(R"({"b":[1,{"x":null}],"a":1,"e":{},"f":[]})").value();
    EXPECT_EQ(pretty(v), "{\n"
                         "  \"a\": 1,\n"
                         "  \"b\": [\n"
                         "    1,\n"
                         "    {\n"
                         "      \"x\": null\n"
                         "    }\n"
                         "  ],\n"
                         "  \"e\": {},\n"
                         "  \"f\": []\n"
                         "}");
    EXPECT_EQ(compact(v), R"({"a":1,"b":[1,{"x":null}],"e":{},"f":[]})");
    EXPECT_EQ(pretty(nlohmann::json::object()), "{}");
    EXPECT_EQ(pretty(nlohmann::json::array()), "[]");
    EXPECT_EQ(pretty(nlohmann::json("x")), "\"x\"");
}

TEST(Writer, GenericObjectsSortedByBytesOrderedKeepInsertion) {
    // Byte order puts uppercase 'B' before the lowercase keys, and the two-byte 'é' after all of
    // ASCII.
    const auto v = parse_json(R"({"b":1,"B":2,"é":3,"a":4})").value();
    EXPECT_EQ(compact(v), R"({"B":2,"a":4,"b":1,"é":3})");
    const auto o = parse_json_ordered(R"({"b":1,"B":2,"a":4})").value();
    EXPECT_EQ(encode(o, Layout::compact).value(), R"({"b":1,"B":2,"a":4})");
}

TEST(Writer, EscapesStringsLikeTheWebSafeEncoder) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string("\x00\x01\x08\x0c\x1f\x7f", 6), R"("\u0000\u0001\u0008\u000c\u001f)"
                                                     "\x7f\""},
        {"<a>&b", R"("\u003ca\u003e\u0026b")"},
        {"\u2028\u2029", R"("\u2028\u2029")"},
        {"é€😀\uFFFD", "\"é€😀\uFFFD\""},
        {"a\xff"
         "b",
         R"("a\ufffdb")"},
        {"\xc3", R"("\ufffd")"},                               // truncated sequence
        {"\xe2\x82", R"("\ufffd\ufffd")"},                     // each broken byte replaced
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},           // surrogate
        {"\xc0\xaf", R"("\ufffd\ufffd")"},                     // overlong
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}, // above U+10FFFF
    };
    for (const auto& c : cases) {
        std::string out;
        append_quoted(out, c.in);
        EXPECT_EQ(out, c.out) << "input: " << c.in;
    }
}

TEST(Writer, NumbersKeepIntegersAndUseShortestFloats) {
    struct Case {
        nlohmann::json in;
        std::string out;
    };
    // A float with an integral value prints with no fraction up to 1e20. The exponent form starts
    // at 1e21 and below 1e-6 and has no zero padding, so 1e-7 is written as "1e-7" and not as
    // value_text's "1e-07".
    const Case cases[] = {
        {nlohmann::json(std::int64_t{9007199254740993}), "9007199254740993"},
        {nlohmann::json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {nlohmann::json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {nlohmann::json(1.0), "1"},
        {nlohmann::json(0.1), "0.1"},
        {nlohmann::json(1e20), "100000000000000000000"},
        {nlohmann::json(1e21), "1e+21"},
        {nlohmann::json(1.5e300), "1.5e+300"},
        {nlohmann::json(0.000001), "0.000001"},
        {nlohmann::json(1e-7), "1e-7"},
        {nlohmann::json(-1.25e-10), "-1.25e-10"},
        {nlohmann::json(123456789.125), "123456789.125"},
        {nlohmann::json(-0.0), "-0"},
        {nlohmann::json(0.0), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compact(c.in), c.out);
    // Parsed text keeps big ids exact.
    EXPECT_EQ(compact(parse_json("[12345678901234567890,-9007199254740993,1.0,1e2]").value()),
              "[12345678901234567890,-9007199254740993,1,100]");
}

// One non-finite member makes the whole object fail, and the message names the value as NaN, +Inf
// or -Inf.
TEST(Writer, NonFiniteNumbersFail) {
    struct Case {
        double x;
        const char* message;
    };
    const Case cases[] = {
        {std::nan(""), "json: unsupported value: NaN"},
        {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
        {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
    };
    for (const auto& c : cases) {
        const nlohmann::json v = {{"a", 1}, {"b", c.x}};
        const auto r = encode(v, Layout::indented);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Writer, StreamingCallsProduceTheSameLayout) {
    // The calls follow document order, with each key before its value, and status() is checked
    // before the output is compared with the indented text encode would give.
    std::string out;
    Writer w(out, Layout::indented);
    w.begin_object();
    w.key("id");
    w.integer(-3);
    w.key("ok");
    w.boolean(true);
    w.key("list");
    w.begin_array();
    w.string("a&b");
    w.number(2.5);
    w.unsigned_integer(7);
    w.null();
    w.end_array();
    w.key("empty");
    w.begin_array();
    w.end_array();
    w.end_object();
    ASSERT_TRUE(w.status());
    EXPECT_EQ(out, "{\n  \"id\": -3,\n  \"ok\": true,\n  \"list\": [\n    \"a\\u0026b\",\n"
                   "    2.5,\n    7,\n    null\n  ],\n  \"empty\": []\n}");
}

TEST(Writer, RefusesValuesNestedBeyondTheLimit) {
    // Wrapping 1 in kMaxWriteDepth + 5 single-element arrays goes past the depth limit even though
    // the value is tiny.
    nlohmann::json v = 1;
    for (int i = 0; i < kMaxWriteDepth + 5; ++i)
        v = nlohmann::json::array({std::move(v)});
    const auto r = encode(v, Layout::compact);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find("nested deeper"), std::string::npos);
}

} // namespace
} // namespace quon::pkg::jsonio
