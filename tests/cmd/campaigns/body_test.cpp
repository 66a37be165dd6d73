/*
 * Unit tests for the helpers that build campaign request bodies. They cover the HH:MM check and
 * the weekday list parser. BodyFromText keeps a compacted copy of the original JSON text beside
 * its parsed value, and WithPausedStatus rewrites both. Relayout and update::formatVal, which
 * renders single values for display, are tested too.
 */
#include "cmd/campaigns/body.hpp"

#include <gtest/gtest.h>

#include "cmd/campaigns/create.hpp"
#include "cmd/campaigns/update.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::campaigns {
namespace {

using pkg::jsonio::Layout;

// Only two digits, a colon and two digits pass, with hours 00-23 and minutes 00-59; one-digit
// hours, signs, spaces, other separators and a trailing newline all fail.
TEST(CampaignBody, ValidHHMM) {
    for (const char* good : {"00:00", "23:59", "09:30", "19:05"})
        EXPECT_TRUE(create::validHHMM(good)) << good;
    for (const char* bad : {"9:00", "24:00", "12:60", "12-30", "12:3a", "", "12:300", " 1:00",
                            "+1:00", "1a:00", "12:00\n"})
        EXPECT_FALSE(create::validHHMM(bad)) << bad;
}

// Entries are trimmed and matched case-insensitively against three-letter abbreviations, come back
// as full day names, drop repeats keeping first-seen order, and skip empty entries.
TEST(CampaignBody, ParseWeekdays) {
    using Days = std::vector<std::string>;
    EXPECT_EQ(*ParseWeekdays(" MON , fri,mon", WeekdayHint::plain), (Days{"Monday", "Friday"}));
    EXPECT_EQ(*ParseWeekdays("sun,,sat,\tWed ,", WeekdayHint::plain),
              (Days{"Sunday", "Saturday", "Wednesday"}));
    // Whitespace-only text counts as empty, while text of separators only counts as listing no
    // day. A bad entry is quoted untrimmed, full names such as "monday" are refused, and
    // list_valid appends the accepted spellings.
    struct Case {
        const char* text;
        WeekdayHint hint;
        const char* err;
    } cases[] = {
        {"", WeekdayHint::plain, "--weekdays must not be empty"},
        {" \t", WeekdayHint::list_valid, "--weekdays must not be empty"},
        {", ,", WeekdayHint::plain, "--weekdays must list at least one day"},
        {"mon, Tues", WeekdayHint::plain, "invalid weekday \" Tues\""},
        {"monday", WeekdayHint::list_valid,
         "invalid weekday \"monday\" (valid: mon,tue,wed,thu,fri,sat,sun)"},
        {"m\xc3\xb6n", WeekdayHint::plain, "invalid weekday \"m\xc3\xb6n\""},
    };
    for (const auto& c : cases) {
        auto r = ParseWeekdays(c.text, c.hint);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message(), c.err);
    }
}

// Whitespace outside strings is removed but number spellings and string escapes keep their exact
// bytes, including an integer beyond 64 bits; only value holds the decoded string.
TEST(CampaignBody, FromTextKeepsEveryDigit) {
    auto body =
        BodyFromText(" {\"n\" : 1.50e0 , \"big\": 18446744073709551616,\n\"s\": \"a\\u0041 b\"}\n");
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(body->text, R"({"n":1.50e0,"big":18446744073709551616,"s":"a\u0041 b"})");
    EXPECT_EQ(body->value["s"], "aA b");

    auto null = BodyFromText("null");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->value.is_null());
    EXPECT_EQ(null->text, "null");

    // Any top-level value other than an object or null is refused with a decode error, and so is
    // text with a second value after the first.
    for (const char* bad : {"[]", "\"x\"", "1", "true"}) {
        auto r = BodyFromText(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().message().starts_with("parse --from JSON: json: cannot decode "))
            << r.error().message();
    }
    EXPECT_FALSE(BodyFromText("{} {}"));
}

// Each top-level status key is removed, whatever its value and even when spelled with an escape,
// and "status":"paused" goes at the end. Nested status keys, string values mentioning status, and
// an escaped quote and brace inside a string are left intact, and the result must still parse.
TEST(CampaignBody, PausedStatusReplacesEveryTopLevelStatus) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"{}", R"({"status":"paused"})"},
        {R"({"status":"active"})", R"({"status":"paused"})"},
        {R"({"a":{"status":1,"b":[1,{"status":2}]},"status":null,"st\u0061tus":3,"z":"status"})",
         R"({"a":{"status":1,"b":[1,{"status":2}]},"z":"status","status":"paused"})"},
        {R"({"x":"a,\"}b","status":"s"})", R"({"x":"a,\"}b","status":"paused"})"},
    };
    for (const auto& c : cases) {
        auto body = BodyFromText(c.in);
        ASSERT_TRUE(body) << c.in;
        auto paused = WithPausedStatus(*body);
        EXPECT_EQ(paused.text, c.out);
        EXPECT_EQ(paused.value["status"], "paused");
        EXPECT_TRUE(pkg::jsonio::parse_json(paused.text)) << paused.text;
    }
}

// Relayout must reformat text exactly as encoding the order-preserving parse would, including
// empty arrays and objects.
TEST(CampaignBody, RelayoutMatchesTheJSONWriter) {
    const char* text = R"({"a":[1,[],{},{"b":"x y"}],"c":{"d":null},"e":[]})";
    auto written = pkg::jsonio::encode(*pkg::jsonio::parse_json_ordered(text), Layout::indented);
    EXPECT_EQ(Relayout(text, Layout::indented), *written);
    EXPECT_EQ(Relayout(" [ 1 ,\n 2 ] ", Layout::compact), "[1,2]");
}

TEST(CampaignUpdate, FormatVal) {
    using nlohmann::json;
    struct Case {
        json value;
        std::string text;
    } cases[] = {
        {json(nullptr), "—"},
        {json(""), "—"},
        {json("x y"), "x y"},
        {json(true), "true"},
        {json(-3), "-3"},
        {json(18446744073709551615u), "18446744073709551615"},
        {json(3.0), "3"},
        {json(-0.0), "0"},
        {json(0.1), "0.1"},
        {json(1e21), "1000000000000000000000"},
        {json(1.5e-7), "0.00000015"},
        {json::parse(R"({"b":[1,"<"],"a":{}})"), R"({"a":{},"b":[1,"\u003c"]})"},
        {json::array(), "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update::formatVal(c.value), c.text) << c.value.dump();
}

} // namespace
} // namespace quon::cmd::campaigns
