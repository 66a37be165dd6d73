/*
 * Tests the record mapping. Each struct lists its JSON members in a static members() tuple of
 * field() entries, and decode_as and Marshal use that tuple to read a parsed value into the struct
 * and write it back. The cases cover member order, Omit::empty, nested lists, optionals,
 * timestamps, raw json members and defaults on missing or null keys. They also cover error
 * messages naming the member path, ordered input, unencodable values and maps.
 */
#include "pkg/record/record.hpp"

#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"

namespace quon::pkg::record {
namespace {

using nlohmann::json;

// The token endpoint's answer.
struct TokenResp {
    std::string access_token;
    std::string token_type;
    std::int64_t expires_in = 0;
    std::string refresh_token;
    std::string scope;

    // Omit::empty drops refresh_token and scope from the output when they are empty strings, while
    // the other members are always written.
    static constexpr auto members() {
        return std::tuple{field("access_token", &TokenResp::access_token),
                          field("token_type", &TokenResp::token_type),
                          field("expires_in", &TokenResp::expires_in),
                          field("refresh_token", &TokenResp::refresh_token, Omit::empty),
                          field("scope", &TokenResp::scope, Omit::empty)};
    }
};

struct Row {
    std::int64_t id = 0;
    std::string name;
    Timestamp created_at;
    std::optional<Timestamp> last_used_at;
    std::vector<std::string> scopes;
    std::string note;

    static constexpr auto members() {
        return std::tuple{field("id", &Row::id),
                          field("name", &Row::name),
                          field("created_at", &Row::created_at),
                          field("last_used_at", &Row::last_used_at),
                          field("scopes", &Row::scopes),
                          field("note", &Row::note, Omit::empty)};
    }
};

struct Page {
    bool success = false;
    std::vector<Row> rows;
    double ratio = 0;
    std::optional<std::int32_t> limit;
    json extra; // kept as the server sent it

    static constexpr auto members() {
        return std::tuple{field("success", &Page::success), field("rows", &Page::rows),
                          field("ratio", &Page::ratio), field("limit", &Page::limit),
                          field("extra", &Page::extra, Omit::empty)};
    }
};

// Assumes the text parses and decodes, so it is used only for inputs a test knows are valid.
template <class T> T decoded(std::string_view text) {
    return decode_as<T>(jsonio::parse_json(text).value()).value();
}

TEST(Record, TokenResponseRoundTripsInDeclaredOrder) {
    const auto t = decoded<TokenResp>(
        R"({"scope":"","expires_in":3600,"access_token":"a<b","token_type":"Bearer","x":[1]})");
    EXPECT_EQ(t.access_token, "a<b");
    EXPECT_EQ(t.expires_in, 3600);
    EXPECT_EQ(Marshal(t, jsonio::Layout::compact).value(),
              R"({"access_token":"a\u003cb","token_type":"Bearer","expires_in":3600})");
    EXPECT_EQ(Marshal(TokenResp{}, jsonio::Layout::indented).value(),
              "{\n  \"access_token\": \"\",\n  \"token_type\": \"\",\n  \"expires_in\": 0\n}");
}

TEST(Record, NestedListsOptionalsTimestampsAndRawValues) {
    const auto page = decoded<Page>(R"({
        "success": true, "ratio": 0.25, "limit": null,
        "extra": {"z": 1, "a": [true]},
        "rows": [
          {"id": 9007199254740993, "name": "a", "created_at": "2024-05-01T12:30:00.5+02:00",
           "last_used_at": null, "scopes": ["read", "write"], "note": "hi"},
          {"id": 2, "created_at": "2024-05-02T00:00:00Z", "last_used_at": "2024-05-03T00:00:00Z"}
        ]})");
    ASSERT_EQ(page.rows.size(), 2u);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must be decoded
    // without passing through floating point.
    EXPECT_EQ(page.rows[0].id, 9007199254740993);
    EXPECT_FALSE(page.rows[0].last_used_at.has_value());
    ASSERT_TRUE(page.rows[1].last_used_at.has_value());
    // Timestamps keep their fraction and offset as written, a missing name is written as an empty
    // string, and an empty scopes list is still written. extra comes out with its keys sorted.
    EXPECT_EQ(Marshal(page, jsonio::Layout::compact).value(),
              R"({"success":true,"rows":[)"
              R"({"id":9007199254740993,"name":"a","created_at":"2024-05-01T12:30:00.5+02:00",)"
              R"("last_used_at":null,"scopes":["read","write"],"note":"hi"},)"
              R"({"id":2,"name":"","created_at":"2024-05-02T00:00:00Z",)"
              R"("last_used_at":"2024-05-03T00:00:00Z","scopes":[]}],)"
              R"("ratio":0.25,"limit":null,"extra":{"a":[true],"z":1}})");
}

TEST(Record, MissingAndNullKeysKeepDefaults) {
    // A null is treated like a missing key, so the member keeps its default instead of failing.
    const auto page = decoded<Page>(R"({"rows": null, "success": null})");
    EXPECT_FALSE(page.success);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_TRUE(page.extra.is_null());
    const auto row = decoded<Row>("{}");
    EXPECT_TRUE(row.created_at.is_zero());
    // A zero Timestamp writes as 0001-01-01T00:00:00Z, and an empty optional writes as null.
    EXPECT_EQ(Marshal(row, jsonio::Layout::compact).value(),
              R"({"id":0,"name":"","created_at":"0001-01-01T00:00:00Z","last_used_at":null,)"
              R"("scopes":[]})");
}

TEST(Record, WrongTypesNameTheMemberPath) {
    struct Case {
        const char* json;
        const char* message;
    };
    // 4294967296 (2^32) is beyond std::int32_t, so it is reported as an overflow rather than a
    // type mismatch.
    const Case cases[] = {
        {R"({"rows":[{},{"id":"7"}]})",
         R"(json: cannot decode string into integer field "rows[1].id")"},
        {R"({"rows":[{"id":1.5}]})",
         R"(json: cannot decode number 1.5 into integer field "rows[0].id")"},
        {R"({"limit":4294967296})", R"(json: number 4294967296 overflows field "limit")"},
        {R"({"success":"yes"})", R"(json: cannot decode string into boolean field "success")"},
        {R"({"rows":{}})", R"(json: cannot decode object into list field "rows")"},
        {R"({"rows":[{"scopes":[1]}]})",
         R"(json: cannot decode number 1 into text field "rows[0].scopes[0]")"},
        {R"({"rows":[{"created_at":"yesterday"}]})",
         R"(json: field "rows[0].created_at": parsing time "yesterday" as RFC 3339: invalid format)"},
        {"[]", "json: cannot decode array into object"},
    };
    // Each message names the member by its path from the top, with list indexes, such as
    // rows[1].id for the second row.
    for (const auto& c : cases) {
        const auto r = decode_as<Page>(jsonio::parse_json(c.json).value());
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Record, DecodesFromOrderedValuesAndKeepsTheirOrder) {
    struct View {
        bool success = false;
        nlohmann::ordered_json data;
        static constexpr auto members() {
            return std::tuple{field("success", &View::success), field("data", &View::data)};
        }
    };
    // ordered_json keeps the input key order, so data is written with name before id, while View's
    // own members still follow members() order.
    const auto v = decode_as<View>(
        jsonio::parse_json_ordered(R"({"data":{"name":"x","id":1},"success":true})").value());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(Marshal(*v, jsonio::Layout::compact).value(),
              R"({"success":true,"data":{"name":"x","id":1}})");
}

TEST(Record, UnwritableValuesFailTheEncoding) {
    Page page;
    page.ratio = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Marshal(page, jsonio::Layout::indented).error().message(),
              "json: unsupported value: NaN");
    Row row;
    // 300 billion seconds after 1970 is about 9,500 years, past year 9999, so this timestamp
    // cannot be written.
    row.created_at = Timestamp(300'000'000'000, 0);
    EXPECT_EQ(Marshal(row, jsonio::Layout::compact).error().message(),
              "Time.MarshalJSON: year outside of range [0,9999]");
}

TEST(Record, MapsEncodeSortedAndDecodeEachValue) {
    const std::map<std::string, std::int64_t> m{{"b", 2}, {"a", 1}};
    // std::map iterates keys in order, so the map is written sorted whatever its insertion order.
    EXPECT_EQ(Marshal(m, jsonio::Layout::compact).value(), R"({"a":1,"b":2})");
    const auto back =
        decode_as<std::map<std::string, std::int64_t>>(jsonio::parse_json(R"({"x":5})").value());
    EXPECT_EQ(back.value().at("x"), 5);
}

} // namespace
} // namespace quon::pkg::record
