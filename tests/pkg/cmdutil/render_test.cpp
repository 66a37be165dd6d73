/*
 * Exercises renderAny, which writes parsed JSON to a stream as an indented listing. Object keys
 * come out sorted, and each label is padded to 32 characters plus two spaces before its value.
 * Arrays of objects become numbered entries, while other arrays and nested maps are shown inline.
 * The helpers parse and render a document, and build the padded labels the expectations compare
 * against.
 */
#include "pkg/cmdutil/render.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "pkg/jsonio/parse.hpp"

namespace quon::pkg::cmdutil {
namespace {

std::string rendered(std::string_view json) {
    std::ostringstream out;
    EXPECT_TRUE(renderAny(out, jsonio::parse_json(json).value()));
    return out.str();
}

// Meant for labels shorter than 32 bytes: resize fills up to 32 and two spaces follow, so "x:"
// gets 30 spaces and then 2.
std::string padded(std::string label) {
    label.resize(32, ' ');
    return label + "  ";
}

TEST(RenderAny, PrintsTheNestedListing) {
    const auto out = rendered(
        R"({"success":true,"data":{"id":42,"items":[{"x":1},{"x":2}],"meta":null,"tags":["a","b"]}})");
    EXPECT_EQ(out, "data:\n" + padded("  id:") + "42\n" + "  items: (2 items)\n" + "  [0]\n" +
                       padded("      x:") + "1\n" + "  [1]\n" + padded("      x:") + "2\n" +
                       padded("  meta:") + "<nil>\n" + padded("  tags:") + "[a b]\n" +
                       padded("success:") + "true\n");
}

TEST(RenderAny, ListsEmptyValuesAndScalars) {
    EXPECT_EQ(rendered("[]"), "[]\n");
    EXPECT_EQ(rendered(R"({"list":[]})"), padded("list:") + "[]\n");
    EXPECT_EQ(rendered(R"([{"a":1000000},"x"])"),
              "[0]\n" + padded("  a:") + "1e+06\n" + "[1]\n  x\n");
    EXPECT_EQ(rendered("null"), "<nil>\n");
    // Inside an inline array a nested object is written as map[key:value].
    EXPECT_EQ(rendered(R"({"m":{"k":[1,{"z":2}]}})"), "m:\n" + padded("  k:") + "[1 map[z:2]]\n");
}

TEST(RenderAny, PadsByCharactersAndNeverCutsLongLabels) {
    // "é" is two bytes but one character.
    EXPECT_EQ(rendered(R"({"é":1})"), "é:" + std::string(30, ' ') + "  1\n");
    const std::string key(40, 'k');
    // A 40-character key overflows the column, so only the two separating spaces come before the
    // value.
    EXPECT_EQ(rendered("{\"" + key + "\":true}"), key + ":  true\n");
}

TEST(RenderAny, ReportsWriteFailures) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    // A stream already in the bad state makes the write fail, and renderAny reports an error
    // instead of success.
    EXPECT_FALSE(renderAny(out, nlohmann::json(1)).has_value());
}

} // namespace
} // namespace quon::pkg::cmdutil
