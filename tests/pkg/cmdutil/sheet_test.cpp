/*
 * Checks PrintSheet, which writes one "label: value" line per pair, in the order given. Every
 * label is padded to the longest label plus its colon and two spaces. An empty list writes
 * nothing.
 */
#include "pkg/cmdutil/sheet.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace quon::pkg::cmdutil {
namespace {

TEST(PrintSheet, AlignsValuesOnTheLongestLabel) {
    std::ostringstream out;
    // "Calls per second:" is 17 characters, so with two spaces every value starts after 19
    // characters.
    PrintSheet(out, {{"ID", "7"}, {"Calls per second", "3"}, {"Name", "Spring"}});
    EXPECT_EQ(out.str(), "ID:                7\n"
                         "Calls per second:  3\n"
                         "Name:              Spring\n");
}

// Labels are measured in characters, so a multi-byte label lines up too.
TEST(PrintSheet, CountsCharactersNotBytes) {
    std::ostringstream out;
    PrintSheet(out, {{"Durée", "1"}, {"Ab", "2"}});
    EXPECT_EQ(out.str(), "Durée:  1\n"
                         "Ab:     2\n");
    std::ostringstream none;
    PrintSheet(none, {});
    EXPECT_EQ(none.str(), "");
}

} // namespace
} // namespace quon::pkg::cmdutil
