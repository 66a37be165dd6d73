/*
 * Unit tests for the query helpers that write -F fields into a URL and read or set integer query
 * keys. The cases fix the text form of each field value, how query pairs are escaped, merged and
 * sorted, what happens when a URL cannot be parsed, and how integers are read and written.
 */
#include "cmd/api/query.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "pkg/http/url.hpp"

namespace quon::cmd::api {
namespace {

using nlohmann::json;

TEST(APIQueryTest, FieldTextForms) {
    struct Case {
        json value;
        const char* want;
    } cases[] = {
        {5, "5"},
        {INT64_MAX, "9223372036854775807"},
        {1.5, "1.5"},
        {1e6, "1e+06"},
        {1e21, "1e+21"},
        {123456.0, "123456"},
        {0.00001, "1e-05"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {true, "true"},
        {false, "false"},
        {"a b&c", "a b&c"},
    };
    // Whole numbers print in full up to INT64_MAX, doubles use short forms such as 1e+06 and 1e-05
    // while 123456.0 prints as 123456, infinities and NaN become +Inf, -Inf and NaN, and strings
    // pass through unescaped.
    for (const auto& c : cases)
        EXPECT_EQ(fieldText(c.value), c.want) << c.value.dump();
}

TEST(APIQueryTest, QueryEscape) {
    // Unreserved characters stay, a space becomes +, and every other byte becomes an uppercase
    // %XX, including each UTF-8 byte of é.
    EXPECT_EQ(pkg::http::QueryEscape("AZaz09-_.~"), "AZaz09-_.~");
    EXPECT_EQ(pkg::http::QueryEscape("a b"), "a+b");
    EXPECT_EQ(pkg::http::QueryEscape("a+b&c=d/e?f#%"), "a%2Bb%26c%3Dd%2Fe%3Ff%23%25");
    EXPECT_EQ(pkg::http::QueryEscape("é"), "%C3%A9");
}

TEST(APIQueryTest, AppendQueryMergesAndSorts) {
    // Pairs from the URL and the fields are merged, fields replacing keys of the same name, and
    // written sorted by key; a fragment stays after the query.
    FieldMap fields{{"limit", 5}, {"q", "a b"}, {"status", "paused"}};
    struct Case {
        const char* url;
        const char* want;
    } cases[] = {
        {"https://h/api/v1/campaigns", "https://h/api/v1/campaigns?limit=5&q=a+b&status=paused"},
        {"https://h/api/v1/campaigns?status=active&z=1&a=2",
         "https://h/api/v1/campaigns?a=2&limit=5&q=a+b&status=paused&z=1"},
        // Repeated keys keep all their values unless a field replaces them.
        {"https://h/x?tag=b&tag=a", "https://h/x?limit=5&q=a+b&status=paused&tag=b&tag=a"},
        // Existing values are decoded and encoded again the one way.
        {"https://h/x?name=%41%20b+c", "https://h/x?limit=5&name=A+b+c&q=a+b&status=paused"},
        {"https://h/x?#frag", "https://h/x?limit=5&q=a+b&status=paused#frag"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appendQuery(c.url, fields).value(), c.want) << c.url;

    // The field text 1e+06 is escaped, its + becoming %2B.
    EXPECT_EQ(appendQuery("https://h/x", {{"n", 1e6}, {"ok", true}}).value(),
              "https://h/x?n=1e%2B06&ok=true");
}

TEST(APIQueryTest, AppendQueryToAnUnparsableURL) {
    FieldMap fields{{"b", "x y"}, {"a", 1}};
    // When the URL cannot be parsed, the sorted fields are appended after ? or & and what was
    // there is left as it is.
    EXPECT_EQ(appendQuery("https://h/%zz", fields).value(), "https://h/%zz?a=1&b=x+y");
    EXPECT_EQ(appendQuery("https://h/%zz?c=1", fields).value(), "https://h/%zz?c=1&a=1&b=x+y");
    EXPECT_EQ(appendQuery("https://h/a\tb", fields).value(), "https://h/a\tb?a=1&b=x+y");
}

TEST(APIQueryTest, SortedKeys) {
    FieldMap fields{{"b", 1}, {"B", 1}, {"a", 1}, {"_", 1}};
    // Sorting is by byte value, so uppercase comes before _ and _ before lowercase.
    EXPECT_EQ(sortedKeys(fields), (std::vector<std::string>{"B", "_", "a", "b"}));
}

TEST(APIQueryTest, QueryIntegers) {
    // hasQueryKey matches only the exact key, with or without a value, and is false for a URL that
    // cannot be parsed.
    EXPECT_TRUE(hasQueryKey("https://h/x?page=", "page"));
    EXPECT_TRUE(hasQueryKey("https://h/x?a=1&page", "page"));
    EXPECT_FALSE(hasQueryKey("https://h/x?pages=1", "page"));
    EXPECT_FALSE(hasQueryKey("https://h/%zz?page=1", "page"));

    struct Case {
        const char* url;
        std::int64_t want;
    } cases[] = {
        {"https://h/x?offset=40", 40},
        {"https://h/x?offset=-3", -3},
        {"https://h/x?offset=%2B3", 3},
        {"https://h/x?offset=+3", 0},
        {"https://h/x?offset=", 0},
        {"https://h/x?offset=x", 0},
        {"https://h/x", 0},
        {"https://h/x?offset=9&offset=1", 9},
        {"https://h/x?offset=99999999999999999999", 0},
    };
    // getQueryInt decodes first, so %2B3 reads as 3 while a raw + becomes a space and fails; it
    // takes the first of repeated keys and gives 0 when the value is empty, not a number, absent
    // or past int64.
    for (const auto& c : cases)
        EXPECT_EQ(getQueryInt(c.url, "offset"), c.want) << c.url;

    // setQueryInt replaces every copy of the key with one value and sorts the pairs; a URL that
    // cannot be parsed is returned unchanged.
    EXPECT_EQ(setQueryInt("https://h/x?z=1&offset=1&offset=2&a=b", "offset", 50),
              "https://h/x?a=b&offset=50&z=1");
    EXPECT_EQ(setQueryInt("https://h/x", "limit", 5), "https://h/x?limit=5");
    EXPECT_EQ(setQueryInt("https://h/%zz?offset=1", "offset", 5), "https://h/%zz?offset=1");
}

} // namespace
} // namespace quon::cmd::api
