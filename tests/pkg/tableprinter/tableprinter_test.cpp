/*
 * Tests tableprinter. visibleWidth and truncate measure and cut text by code point while skipping
 * SGR colour sequences, and shrinkLastLeft narrows columns toward a target width. The Printer from
 * New lays out headers and rows into an ostream, padding each cell by visible width with two
 * spaces between columns.
 */
#include "pkg/tableprinter/tableprinter.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace quon::pkg::tableprinter {
namespace {

const std::string kGreen = "\x1b[32m";
const std::string kReset = "\x1b[0m";

TEST(VisibleWidth, CountsCodePointsWithoutSgr) {
    struct Case {
        std::string text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"active", 6},
        {kGreen + "active" + kReset, 6},
        {"\x1b[1;31mé€😀\x1b[m", 3},
        {"\x1b[2K", 4},   // not SGR: ESC [ 2 K are all counted
        {"a\x1b", 2},     // a lone ESC counts
        {"\x1b[12;x", 6}, // unterminated sequence counts
        {"漢字", 2},      // double-width characters count as one each
        {"\xff\xfe", 2},  // invalid bytes count one each
    };
    // Only a complete ESC [ … m sequence is skipped. Every other byte or code point counts as one,
    // whatever its display width.
    for (const auto& c : cases)
        EXPECT_EQ(visibleWidth(c.text), c.width) << c.text;
}

TEST(Truncate, CutsVisibleCharactersAndDropsColour) {
    // The ellipsis takes one of the width, so 8 keeps 7 characters. A cut drops the colour codes,
    // a fit keeps them, width 1 gives "." and 0 or less gives nothing.
    EXPECT_EQ(truncate("abcdefghijkl", 8), "abcdefg\u2026");
    EXPECT_EQ(truncate(kGreen + "completed" + kReset, 5), "comp\u2026");
    EXPECT_EQ(truncate(kGreen + "done" + kReset, 4), kGreen + "done" + kReset);
    EXPECT_EQ(truncate("ééééé", 3), "éé\u2026");
    EXPECT_EQ(truncate("abc", 1), ".");
    EXPECT_EQ(truncate("abc", 0), "");
    EXPECT_EQ(truncate("abc", -3), "");
}

TEST(ShrinkLastLeft, TakesFromLeftColumnsLastFirst) {
    const std::vector<Alignment> aligns{AlignLeft, AlignLeft, AlignRight};
    std::vector<std::size_t> widths{20, 30, 10};
    // Totals include a two-space gap between columns: 20 + 30 + 10 + 4 = 64.
    EXPECT_EQ(totalWidth(widths), 64u);
    shrinkLastLeft(widths, aligns, 50);
    EXPECT_EQ(widths, (std::vector<std::size_t>{20, 16, 10}));

    widths = {20, 30, 10};
    shrinkLastLeft(widths, aligns, 30);
    // Needing 34 off, the second column goes to 8 (22 taken) and then the first to 8 (12 taken).
    // The right-aligned column is never touched.
    EXPECT_EQ(widths, (std::vector<std::size_t>{8, 8, 10}));

    widths = {20, 30, 10};
    shrinkLastLeft(widths, aligns, 100);
    EXPECT_EQ(widths, (std::vector<std::size_t>{20, 30, 10}));

    widths = {6, 12};
    shrinkLastLeft(widths, {AlignLeft, AlignLeft}, 5);
    // Columns are not taken below 8, and one already narrower is left as it is.
    EXPECT_EQ(widths, (std::vector<std::size_t>{6, 8})); // cannot fit: stays wider
}

TEST(Printer, AlignsHeaderAndRows) {
    std::ostringstream out;
    auto p = New(out);
    p.Headers({"ID", "NAME"}).AddRow({"7", "alpha"});
    ASSERT_TRUE(p.Render());
    // Each column is padded to its widest cell, the last column included, so NAME gets a trailing
    // space.
    EXPECT_EQ(out.str(), "ID  NAME \n7   alpha\n");
}

TEST(Printer, ColouredCellsLineUpAndLastRowDecidesAlignment) {
    std::ostringstream out;
    auto p = New(out);
    p.Headers({"STATUS", "CALLS"});
    p.AddFieldRow({{kGreen + "active" + kReset, AlignLeft}, {"1,000", AlignRight}});
    p.AddFieldRow({{"paused", AlignLeft}, {"7", AlignRight}});
    ASSERT_TRUE(p.Render());
    // The coloured cell pads by its visible width of 6, and right-aligned cells are padded on the
    // left.
    EXPECT_EQ(out.str(), "STATUS  CALLS\n" + kGreen + "active" + kReset +
                             "  1,000\n"
                             "paused      7\n");
}

TEST(Printer, ShrinksToMaxWidthAndCutsCells) {
    std::ostringstream out;
    auto p = New(out);
    p.Headers({"ID", "NAME", "N"}).WithMaxWidth(18);
    p.AddFieldRow({{"1", AlignLeft}, {"abcdefghijkl", AlignLeft}, {"12345", AlignRight}});
    ASSERT_TRUE(p.Render());
    // Widths 2, 12 and 5 plus gaps make 23: NAME gives 4 (down to 8) and the
    // remaining 1 cannot be taken, so the table stays one column too wide.
    EXPECT_EQ(out.str(), "ID  NAME          N\n"
                         "1   abcdefg\u2026  12345\n");
}

TEST(Printer, RaggedRowsAndEmptyTables) {
    {
        std::ostringstream out;
        auto p = New(out);
        ASSERT_TRUE(p.Render());
        EXPECT_EQ(out.str(), "");
    }
    {
        std::ostringstream out;
        auto p = New(out);
        p.Headers({"A", "B"});
        ASSERT_TRUE(p.Render());
        EXPECT_EQ(out.str(), "A  B\n");
    }
    {
        // No headers: the first row fixes the column count; extra cells are
        // written as they are, short rows end early.
        std::ostringstream out;
        auto p = New(out);
        p.AddRow({"a", "bb"}).AddRow({"ccc", "d", "extra  cell"}).AddRow({"e"});
        ASSERT_TRUE(p.Render());
        // Column widths come from the first two cells of every row (3 and 2), and the short row's
        // single cell is still padded.
        EXPECT_EQ(out.str(), "a    bb\nccc  d   extra  cell\ne  \n");
    }
}

TEST(Printer, ReportsWriteFailure) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    auto p = New(out);
    p.Headers({"A"}).AddRow({"x"});
    EXPECT_FALSE(p.Render().has_value());
}

} // namespace
} // namespace quon::pkg::tableprinter
