/*
 * Unit tests for the paging helpers: stepping page or offset in a URL, reading integers from JSON,
 * finding the list and total inside an object, and parsePage, which turns one body and its URL
 * into items, a paginated flag and the next URL. An empty next ends paging. The cases fix which
 * shapes count as paginated and how each one picks its next URL.
 */
#include "cmd/api/paginate.hpp"

#include <gtest/gtest.h>

namespace quon::cmd::api {
namespace {

using nlohmann::ordered_json;

// bumpPageURL adds one to page, or adds the item count to offset; when both are present page wins
// and offset is left alone, and keys come out sorted. A page that is empty, zero, negative or not
// a number restarts at 2, a bad offset counts as 0, and a URL with neither key is returned
// unchanged.
TEST(APIPaginateTest, BumpPageURL) {
    struct Case {
        const char* url;
        std::int64_t count;
        const char* want;
    } cases[] = {
        {"https://h/x?page=1", 10, "https://h/x?page=2"},
        {"https://h/x?page=7&per_page=3", 3, "https://h/x?page=8&per_page=3"},
        {"https://h/x?page=", 10, "https://h/x?page=2"},
        {"https://h/x?page=0", 10, "https://h/x?page=2"},
        {"https://h/x?page=-4", 10, "https://h/x?page=2"},
        {"https://h/x?page=abc", 10, "https://h/x?page=2"},
        {"https://h/x?page=2&offset=5", 10, "https://h/x?offset=5&page=3"},
        {"https://h/x?offset=20&limit=10", 10, "https://h/x?limit=10&offset=30"},
        {"https://h/x?offset=nope", 4, "https://h/x?offset=4"},
        {"https://h/x?limit=10", 10, "https://h/x?limit=10"},
        // No number past the largest 64-bit one: the URL stays, and paging ends.
        {"https://h/x?page=9223372036854775807", 1, "https://h/x?page=9223372036854775807"},
        {"https://h/x?offset=9223372036854775800", 10, "https://h/x?offset=9223372036854775800"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bumpPageURL(c.url, c.count), c.want) << c.url;
}

// readInt accepts only numbers whose value is whole and fits int64: 5.0 and 1e2 convert, while
// 5.5, the string "5", null, a missing key, a value above INT64_MAX and a non-object all give 0.
TEST(APIPaginateTest, ReadInt) {
    auto obj = ordered_json::parse(
        R"({"a": 5, "b": 5.0, "c": 5.5, "d": "5", "e": null, "f": -3, "g": 1e2,
            "h": 18446744073709551615})");
    struct Case {
        const char* key;
        std::int64_t want;
    } cases[] = {{"a", 5},  {"b", 5},   {"c", 0}, {"d", 0},      {"e", 0},
                 {"f", -3}, {"g", 100}, {"h", 0}, {"missing", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(readInt(obj, c.key), c.want) << c.key;
    EXPECT_EQ(readInt(ordered_json::array(), "a"), 0);
}

TEST(APIPaginateTest, FirstArrayWithTotalSkipsTotalAndTakesTheFirstList) {
    // The member named total is skipped although it is an array, and of rows and more only the
    // first in member order is taken.
    auto obj = ordered_json::parse(R"({"total": [9], "meta": {}, "rows": [1,2], "more": [3]})");
    auto found = firstArrayWithTotal(obj);
    ASSERT_NE(found.list, nullptr);
    EXPECT_EQ(found.list->dump(), "[1,2]");
    EXPECT_EQ(found.total, 0) << "a non-integer total reads as 0";

    // With no list, list is null but the total is still read.
    auto none = ordered_json::parse(R"({"total": 4, "meta": {}})");
    auto missing = firstArrayWithTotal(none);
    EXPECT_EQ(missing.list, nullptr);
    EXPECT_EQ(missing.total, 4);
}

TEST(APIPaginateTest, ParsePageBareArray) {
    // A non-empty bare array with page=1 in its URL steps page to 2.
    auto p = parsePage(R"([{"id":1},{"id":2}])", "https://h/x?page=1");
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.next, "https://h/x?page=2");

    p = parsePage("[]", "https://h/x?page=4");
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.next, "") << "an empty page ends the run";

    p = parsePage("[1,2,3]", "https://h/x");
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.next, "") << "neither page nor offset: one page";

    // With offset the step is the item count: 10 + 3 = 13.
    p = parsePage("[1,2,3]", "https://h/x?offset=10");
    EXPECT_EQ(p.next, "https://h/x?offset=13");
}

TEST(APIPaginateTest, ParsePageDataArray) {
    // An absolute next link in a data object is used as is.
    auto p = parsePage(R"({"data":[1,2],"next":"https://h/feed?cursor=b"})", "https://h/feed");
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.next, "https://h/feed?cursor=b");

    // Relative links are relative to the page they came in.
    struct Case {
        const char* link;
        const char* want;
    } links[] = {
        {"/api/v1/feed?cursor=2", "https://h:8443/api/v1/feed?cursor=2"},
        {"?cursor=2", "https://h:8443/api/v1/feed?cursor=2"},
        {"more?cursor=2", "https://h:8443/api/v1/more?cursor=2"},
        {"//cdn.example/feed", "https://cdn.example/feed"},
        {"http://other/feed?c=1", "http://other/feed?c=1"},
    };
    for (const auto& c : links) {
        auto body = std::string(R"({"data":[1],"next":")") + c.link + "\"}";
        EXPECT_EQ(parsePage(body, "https://h:8443/api/v1/feed?cursor=1").next, c.want) << c.link;
    }

    // An empty or non-string next falls back to page/offset.
    p = parsePage(R"({"data":[1,2],"next":""})", "https://h/feed?page=3");
    EXPECT_EQ(p.next, "https://h/feed?page=4");
    // A numeric next falls back too, but with no page or offset there is nothing to step.
    p = parsePage(R"({"data":[1],"next":5})", "https://h/feed");
    EXPECT_EQ(p.next, "");
    // An empty data array ends the run even with page present, while paginated stays true.
    p = parsePage(R"({"data":[],"next":null})", "https://h/feed?page=3");
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.next, "");
}

TEST(APIPaginateTest, ParsePageDataObjectWithTotal) {
    const char* url = "https://h/api/v1/campaigns";
    // A list inside data plus a total steps by offset, taking limit from the body into the URL: 0
    // + 3 items = 3, below 7, so limit=3&offset=3.
    auto p = parsePage(R"({"data":{"campaigns":[1,2,3],"total":7},"limit":3,"offset":0})", url);
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.next, "https://h/api/v1/campaigns?limit=3&offset=3");

    // A limit already in the URL is kept.
    p = parsePage(R"({"data":{"campaigns":[1,2,3],"total":7},"limit":3,"offset":3})",
                  "https://h/api/v1/campaigns?limit=3&offset=3");
    EXPECT_EQ(p.next, "https://h/api/v1/campaigns?limit=3&offset=6");

    p = parsePage(R"({"data":{"campaigns":[7],"total":7},"limit":3,"offset":6})", url);
    EXPECT_EQ(p.next, "") << "6 + 1 is not below 7";

    // 9223372036854775806 + 2 items would exceed INT64_MAX, and this must end paging rather than
    // wrap.
    p = parsePage(R"({"data":{"campaigns":[1,2],"total":9223372036854775807},
                      "offset":9223372036854775806})",
                  url);
    EXPECT_EQ(p.next, "") << "the offset plus the page's items passes the largest total";

    // A total of 0 or no total gives no next page, though the list still makes the answer
    // paginated.
    p = parsePage(R"({"data":{"campaigns":[1],"total":0}})", url);
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.next, "");

    p = parsePage(R"({"data":{"campaigns":[1]}})", url);
    EXPECT_TRUE(p.paginated);
    EXPECT_EQ(p.next, "") << "no total";

    p = parsePage(R"({"data":{"id":1,"name":"x"}})", url);
    EXPECT_FALSE(p.paginated) << "a single object has no list";
}

TEST(APIPaginateTest, ParsePageOtherShapes) {
    // Anything that is neither a JSON array nor an object with a data list is not paginated and
    // has no next: scalars, plain objects, empty or malformed or truncated text, and data that is
    // a number or null.
    for (const char* body : {R"({"id":1})", R"("text")", "42", "not json", "", R"({"data":5})",
                             R"({"data":null})", "[1,2"}) {
        auto p = parsePage(body, "https://h/x?page=1");
        EXPECT_FALSE(p.paginated) << body;
        EXPECT_EQ(p.next, "") << body;
    }
}

TEST(APIPaginateTest, ItemsKeepTheirMemberOrder) {
    // Items are ordered_json, so member order from the body survives into the output.
    auto p = parsePage(R"([{"z":1,"a":{"y":2,"b":3}}])", "https://h/x");
    EXPECT_EQ(p.items.at(0).dump(), R"({"z":1,"a":{"y":2,"b":3}})");
}

} // namespace
} // namespace quon::cmd::api
