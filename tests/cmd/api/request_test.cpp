/*
 * Checks the api command's request helpers as pure functions with no network: which methods are
 * accepted, how a host and path become a URL, how --header items become a map from canonical names
 * to every value given, and how --field items are split and, under typed inference, coerced into
 * JSON values. Failures are checked by their exact message, so the wording of each error is fixed
 * by these tests.
 */
#include "cmd/api/request.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quon::cmd::api {
namespace {

using nlohmann::json;

TEST(APIRequestTest, ValidMethods) {
    // Only these six upper-case names pass; the rejects show there is no case folding or trimming,
    // and an empty method is refused.
    for (const char* m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"})
        EXPECT_TRUE(validMethod(m)) << m;
    for (const char* m : {"get", "FETCH", "OPTIONS", "", "GET "})
        EXPECT_FALSE(validMethod(m)) << m;
}

TEST(APIRequestTest, BuildURL) {
    // The cases fix the prefixing rule: "/api/v1" is added unless the path already starts with it
    // as a whole segment, so "/api/v1x" and "api/v1/campaigns" without a leading slash are
    // prefixed again. A missing leading slash is supplied, extra slashes on the host are dropped,
    // a query string passes through, and a full http or https URL replaces the host entirely.
    struct Case {
        const char* host;
        const char* path;
        const char* want;
    } cases[] = {
        {"https://h.example", "/campaigns", "https://h.example/api/v1/campaigns"},
        {"https://h.example", "campaigns", "https://h.example/api/v1/campaigns"},
        {"https://h.example", "/api/v1/campaigns", "https://h.example/api/v1/campaigns"},
        {"https://h.example//", "/campaigns", "https://h.example/api/v1/campaigns"},
        {"https://h.example", "/api/v1", "https://h.example/api/v1"},
        {"https://h.example", "/api/v1x", "https://h.example/api/v1/api/v1x"},
        {"https://h.example", "api/v1/campaigns", "https://h.example/api/v1/api/v1/campaigns"},
        {"https://h.example", "/campaigns?status=a&x=1",
         "https://h.example/api/v1/campaigns?status=a&x=1"},
        {"https://h.example", "http://other:8080/x", "http://other:8080/x"},
        {"https://h.example", "https://other/y?z=1", "https://other/y?z=1"},
    };
    for (const auto& c : cases) {
        auto got = buildURL(c.host, c.path);
        ASSERT_TRUE(got) << c.path;
        EXPECT_EQ(*got, c.want) << c.path;
    }
    // An empty path is refused rather than producing the bare API root.
    auto empty = buildURL("https://h.example", "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "path required");
}

TEST(APIRequestTest, HeadersAreCanonicalAndKeepEveryValue) {
    // Names and values are trimmed and names canonicalized, so "x-trace" and "X-TRACE" meet under
    // one key and keep both values in item order; "Empty:" yields one empty string rather than no
    // entry.
    auto h = parseHeaders({"x-trace: 1", "  ACCEPT :  text/plain  ", "X-TRACE:2",
                           "content-type:application/x", "x_odd~name: v", "Empty:"});
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(h->at("X-Trace"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(h->at("Accept"), (std::vector<std::string>{"text/plain"}));
    EXPECT_EQ(h->at("Content-Type"), (std::vector<std::string>{"application/x"}));
    EXPECT_EQ(h->at("X_odd~name"), (std::vector<std::string>{"v"}));
    EXPECT_EQ(h->at("Empty"), (std::vector<std::string>{""}));

    // The first letter and each letter after '-' are upper-cased and the rest lowered; '_' is not
    // a separator, so "x_y" becomes "X_y".
    EXPECT_EQ(canonicalHeaderKey("x-ABC-dEF"), "X-Abc-Def");
    EXPECT_EQ(canonicalHeaderKey("x_y"), "X_y");
}

TEST(APIRequestTest, HeaderErrors) {
    // Each message quotes the item with CR, LF and NUL escaped and then names the reason. The NUL
    // case builds its string with an explicit length of 11 so the NUL byte is not lost.
    struct Case {
        std::string item;
        const char* err;
    } cases[] = {
        {":x", R"(invalid --header ":x" (want "Key: Value"))"},
        {"novalue", R"(invalid --header "novalue" (want "Key: Value"))"},
        {"  : v", R"(invalid --header "  : v" (empty name))"},
        {"X Note: v", R"(invalid --header "X Note: v" (name is not an HTTP token))"},
        {"X-A\r\nX-B: v", R"(invalid --header "X-A\r\nX-B: v" (name is not an HTTP token))"},
        {"X-Note: a\nX-B: v",
         R"(invalid --header "X-Note: a\nX-B: v" (value holds CR, LF or NUL))"},
        {"X-Note: a\rb", R"(invalid --header "X-Note: a\rb" (value holds CR, LF or NUL))"},
        {std::string("X-Note: a\0b", 11),
         R"(invalid --header "X-Note: a\x00b" (value holds CR, LF or NUL))"},
    };
    for (const auto& c : cases) {
        // The valid "Good: 1" comes first, showing that one bad item fails the whole parse even
        // after a good one.
        auto h = parseHeaders({"Good: 1", c.item});
        ASSERT_FALSE(h) << c.item;
        EXPECT_EQ(h.error().message(), c.err);
    }
}

TEST(APIRequestTest, FieldsSplitAtTheFirstEquals) {
    // Only the key is trimmed (" b " becomes "b"), and the value is everything after the first
    // '=', so "x=y" survives intact; a repeated key keeps its last value.
    auto f = parseFields({"a=1", " b =x=y", "c=", "a=2", "d= 7"}, Inference::typed);
    ASSERT_TRUE(f) << f.error().message();
    EXPECT_EQ(f->at("a"), json(2)) << "a later item replaces an earlier one";
    EXPECT_EQ(f->at("b"), json("x=y"));
    EXPECT_EQ(f->at("c"), json(""));
    EXPECT_EQ(f->at("d"), json(" 7")) << "values are not trimmed, so not a number";

    auto s = parseFields({"code=007", "n=1.5"}, Inference::strings_only);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->at("code"), json("007"));
    EXPECT_EQ(s->at("n"), json("1.5"));
}

TEST(APIRequestTest, FieldErrors) {
    // Each item is tried under both inference modes and must give the same message, so key errors
    // do not depend on inference.
    struct Case {
        const char* item;
        const char* err;
    } cases[] = {
        {"=x", R"(invalid --field "=x" (want key=value))"},
        {"novalue", R"(invalid --field "novalue" (want key=value))"},
        {" =x", R"(invalid --field " =x" (empty key))"},
    };
    for (const auto& c : cases) {
        for (auto inference : {Inference::typed, Inference::strings_only}) {
            auto f = parseFields({c.item}, inference);
            ASSERT_FALSE(f) << c.item;
            EXPECT_EQ(f.error().message(), c.err);
        }
    }
}

TEST(APIRequestTest, CoerceTable) {
    // Integers that fit in int64 stay integers and one past INT64_MAX becomes a double. Single
    // underscores between digits or right after 0x are allowed, and an underscored integer like
    // "1_000" becomes a double. Hex needs a binary exponent, so "0x10" stays text. Underflow gives
    // 0.0 while overflow keeps the text. Only lower, capitalized or upper true/false and t/T/f/F
    // become booleans. Everything else, including padded numbers and "null", stays the original
    // string.
    struct Case {
        const char* text;
        json want;
    } cases[] = {
        {"10", 10},
        {"007", 7},
        {"-42", -42},
        {"+5", 5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 9223372036854775808.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e6", 1e6},
        {"2E-3", 2e-3},
        {"1_000.5", 1000.5},
        {"1_000", 1000.0},
        {"0x1p-2", 0.25},
        {"0X1.8P1", 3.0},
        {"0x_1p0", 1.0},
        {"1e-400", 0.0},
        {"true", true},
        {"True", true},
        {"TRUE", true},
        {"t", true},
        {"T", true},
        {"false", false},
        {"F", false},
        {"f", false},
        {"tRue", "tRue"},
        {"yes", "yes"},
        {"on", "on"},
        {"null", "null"},
        {"", ""},
        {" 1", " 1"},
        {"1 ", "1 "},
        {"1,000", "1,000"},
        {"1__0", "1__0"},
        {"_1", "_1"},
        {"1_", "1_"},
        {"1_.5", "1_.5"},
        {"0x10", "0x10"},
        {"0x1.p", "0x1.p"},
        {"1e", "1e"},
        {"1e400", "1e400"},
        {".", "."},
        {"+", "+"},
        {"infx", "infx"},
        {"infin", "infin"},
        {"-nan", "-nan"},
        {"555-0100", "555-0100"},
    };
    for (const auto& c : cases) {
        auto got = coerce(c.text);
        // The type is compared first because nlohmann::json treats 1000 and 1000.0 as equal, so
        // equality alone cannot tell an integer from a double.
        EXPECT_EQ(got.type(), c.want.type()) << '"' << c.text << '"';
        EXPECT_EQ(got, c.want) << '"' << c.text << '"';
    }
}

TEST(APIRequestTest, CoerceSpecialFloats) {
    // Infinity spellings are accepted in any case and with a sign, and the sign of the result must
    // match a leading '-'.
    for (const char* s : {"inf", "Inf", "+INF", "infinity", "-Infinity", "-inf"}) {
        auto v = coerce(s);
        ASSERT_TRUE(v.is_number_float()) << s;
        EXPECT_TRUE(std::isinf(v.get<double>())) << s;
        EXPECT_EQ(v.get<double>() < 0, s[0] == '-') << s;
    }
    // NaN is checked with isnan because it never equals itself; the table shows a signed "-nan" is
    // not accepted.
    for (const char* s : {"nan", "NaN", "NAN"}) {
        auto v = coerce(s);
        ASSERT_TRUE(v.is_number_float()) << s;
        EXPECT_TRUE(std::isnan(v.get<double>())) << s;
    }
}

} // namespace
} // namespace quon::cmd::api
