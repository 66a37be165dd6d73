/*
 * Tests the CSV code. split_record parses a single record. The streaming Reader is fed text in
 * arbitrary pieces and hands each complete record to a callback. The tests check the records and
 * the line each one began on, the line/column error texts, the size limits and other separators.
 * join_record's quoting is tested by reading its output back. read_all drives a Reader the way
 * callers do: feed as many times as needed, then finish once.
 */
#include "base/csv.hpp"

#include <gtest/gtest.h>

namespace quon::csv {
namespace {

using namespace std::string_literals;
using Fields = std::vector<std::string>;
using Rows = std::vector<Fields>;

// Reads a whole text fed in pieces of `piece` bytes (0: all at once).
Result<Rows> read_all(std::string_view text, std::size_t piece = 0) {
    Rows rows;
    Reader reader(Dialect::file);
    const RecordFn keep = [&](std::span<const std::string_view> record) -> Status {
        rows.emplace_back(record.begin(), record.end());
        return {};
    };
    // A piece of size + 1 makes the loop run once with the whole text. For empty text the loop
    // doesn't run and only finish is called.
    if (piece == 0) piece = text.size() + 1;
    for (std::size_t i = 0; i < text.size(); i += piece)
        QUON_TRY(reader.feed(text.substr(i, piece), keep));
    // finish hands over a last record that has no line end after it.
    QUON_TRY(reader.finish(keep));
    return rows;
}

TEST(CsvSplitRecordTest, SplitsFieldsAndHonoursQuotes) {
    struct Case {
        std::string in;
        Fields want;
    };
    // An empty input yields no fields at all, not one empty field. split_record keeps the blanks
    // in " a , b", and a trailing CR is field data, not a line end.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {R"("x,y",z)", {"x,y", "z"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("")", {""}},
        {" a , b", {" a ", " b"}},
        {"line\nbreak,\r", {"line\nbreak", "\r"}},
    };
    for (const auto& c : cases) {
        auto got = split_record(c.in);
        ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.in;
    }
}

TEST(CsvSplitRecordTest, ReportsStrayQuotesWithTheirColumn) {
    // Columns are 1-based byte positions. In a"b the quote is column 2, in x,"open the quoted
    // field starts at column 3, and in "a"b the b is at column 4. A leading blank makes the field
    // unquoted, so its quote counts as bare.
    const std::pair<std::string, std::string> cases[] = {
        {R"(a"b)", R"(bare " in unquoted field at column 2)"},
        {R"(x,"open)", R"(missing closing " for the field at column 3)"},
        {R"("a","b""c)", R"(missing closing " for the field at column 5)"},
        {R"("a"b)", R"(unexpected text after closing " at column 4)"},
        {R"( "a")", R"(bare " in unquoted field at column 2)"},
    };
    for (const auto& [in, want] : cases) {
        auto got = split_record(in);
        ASSERT_FALSE(got.has_value()) << in;
        EXPECT_EQ(got.error().message(), want) << in;
    }
}

TEST(CsvFileTest, ReadsRecordsTheWayImportsNeedThem) {
    // This covers: a blank CRLF line and a blank LF line, both skipped; blanks and tabs trimmed
    // around quoted and plain fields; a quoted LF and doubled quotes; records of different widths;
    // a lone CR ending a record; mid-file byte-order-mark bytes kept; an embedded NUL; and "" as
    // an empty field.
    const std::string text = "phone,name,city\r\n"
                             "\r\n"
                             "+1 555,  \"Doe, Jane\" ,Pune\n"
                             "\n"
                             "+2,\"two\nlines\",\"say \"\"hi\"\"\"\n"
                             "short\n"
                             "a,b,c,d,e\r"
                             "\xEF\xBB\xBFphone,\t x\0y,\"\""s;
    const Rows want = {
        {"phone", "name", "city"},          {"+1 555", "Doe, Jane", "Pune"},
        {"+2", "two\nlines", "say \"hi\""}, {"short"},
        {"a", "b", "c", "d", "e"},          {"\xEF\xBB\xBFphone", std::string("x\0y", 3), ""},
    };
    // Every piece size gives the same records, whatever it cuts through.
    for (std::size_t piece : {0, 1, 2, 3, 7, 64}) {
        auto rows = read_all(text, piece);
        ASSERT_TRUE(rows.has_value()) << piece << ": " << rows.error().message();
        EXPECT_EQ(*rows, want) << "piece size " << piece;
    }
}

TEST(CsvFileTest, ErrorsNameLineAndColumn) {
    const std::pair<std::string, std::string> cases[] = {
        {"phone,name\n+1,Ja\"ne\n", R"(bare " in unquoted field on line 2, column 6)"},
        {"a\n\"multi\nline\"x,b\n", R"(unexpected text after closing " on line 3, column 6)"},
        {"a\nb,\"never\nclosed\n\n",
         R"(missing closing " for the quoted field that starts on line 2)"},
        {"a\n\"x\ny\",\"z\nw\n", R"(missing closing " for the quoted field that starts on line 3)"},
        {"a,b\nc,\"d", R"(missing closing " for the quoted field that starts on line 2)"},
    };
    for (const auto& [in, want] : cases) {
        auto rows = read_all(in);
        ASSERT_FALSE(rows.has_value()) << in;
        EXPECT_EQ(rows.error().message(), want) << in;
    }
}

TEST(CsvFileTest, RecordErrorStopsTheReader) {
    Reader reader(Dialect::file);
    int seen = 0;
    const RecordFn stop_at_second = [&](std::span<const std::string_view>) -> Status {
        // An error returned by the callback ends feed with that error, so the third and fourth
        // records never reach it.
        if (++seen == 2) return fail("enough");
        return {};
    };
    auto st = reader.feed("a\nb\nc\nd\n", stop_at_second);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "enough");
    EXPECT_EQ(seen, 2);
}

TEST(CsvFileTest, LimitsNameTheLineWhereTheRecordBegan) {
    const std::string big(1001, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb," + big + "\n", "line 2: a field longer than 1000 bytes"},
        {"a\n\n\"q\n" + big + "\"\n", "line 3: a field longer than 1000 bytes"},
        {"a\n" + std::string(900, 'y') + "," + std::string(900, 'z') + "," + std::string(900, 'w') +
             "\n",
         "line 2: a record longer than 2000 bytes"},
    };
    for (const auto& [text, want] : cases) {
        // Each text is fed whole and in 7-byte pieces. Feeding stops at the first error, and
        // finish runs only if every feed succeeded.
        for (std::size_t piece : {text.size(), std::size_t{7}}) {
            Reader reader(Dialect::file);
            reader.set_limits(1000, 2000);
            const RecordFn ignore = [](std::span<const std::string_view>) -> Status { return {}; };
            Status st;
            for (std::size_t i = 0; i < text.size() && st; i += piece)
                st = reader.feed(std::string_view(text).substr(i, piece), ignore);
            if (st) st = reader.finish(ignore);
            ASSERT_FALSE(st.has_value()) << piece;
            EXPECT_EQ(st.error().message(), want) << piece;
        }
    }
    // Up to the limits all is well, and so is a reader without them.
    Reader reader(Dialect::file);
    reader.set_limits(1000, 2000);
    const RecordFn ignore = [](std::span<const std::string_view>) -> Status { return {}; };
    // The line holds 2001 bytes with its comma and still passes, because its two fields total
    // exactly 2000 bytes.
    EXPECT_TRUE(reader.feed(std::string(1000, 'x') + "," + std::string(1000, 'y') + "\n", ignore));
}

// Old Mac files end lines with a CR alone; a CRLF is one line end even when
// the two bytes come in different pieces.
TEST(CsvFileTest, LoneCarriageReturnsEndLinesToo) {
    using Lines = std::vector<std::pair<std::size_t, Fields>>;
    const std::pair<std::string, Lines> cases[] = {
        {"a,b\rc,d\r\re\r", {{1, {"a", "b"}}, {2, {"c", "d"}}, {4, {"e"}}}},
        {"a\r\nb\r\n\r\nc", {{1, {"a"}}, {2, {"b"}}, {4, {"c"}}}},
        {"a\n\"x\ry\"\rz\r\n", {{1, {"a"}}, {2, {"x\ry"}}, {4, {"z"}}}},
    };
    for (const auto& [text, want] : cases) {
        // Every piece size from 1 to the full length, so every split point, including one between
        // CR and LF, is tried.
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            Reader reader(Dialect::file);
            Lines seen;
            const RecordFn keep = [&](std::span<const std::string_view> r) -> Status {
                seen.emplace_back(reader.record_line(), Fields(r.begin(), r.end()));
                return {};
            };
            for (std::size_t i = 0; i < text.size(); i += piece)
                ASSERT_TRUE(reader.feed(std::string_view(text).substr(i, piece), keep));
            ASSERT_TRUE(reader.finish(keep));
            EXPECT_EQ(seen, want) << "piece size " << piece;
        }
    }
    for (const auto& [text, want] : {
             std::pair<std::string, std::string>{"a\rb\r\nc,d\"\r",
                                                 R"(bare " in unquoted field on line 3, column 4)"},
             {"a\rb\r\"c\r", R"(missing closing " for the quoted field that starts on line 3)"},
         }) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            auto rows = read_all(text, piece);
            ASSERT_FALSE(rows.has_value()) << piece;
            EXPECT_EQ(rows.error().message(), want) << piece;
        }
    }
}

TEST(CsvFileTest, OtherSeparatorsAndRecordLines) {
    const std::string text = "a;b\tc|d\n\n\"x;\ny\";2\n  \n3;4";
    Reader reader(Dialect::file, ';');
    std::vector<std::pair<std::size_t, Fields>> seen;
    const RecordFn keep = [&](std::span<const std::string_view> r) -> Status {
        seen.emplace_back(reader.record_line(), Fields(r.begin(), r.end()));
        return {};
    };
    ASSERT_TRUE(reader.feed(text, keep));
    ASSERT_TRUE(reader.finish(keep));
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, Fields>>{
                        {1, {"a", "b\tc|d"}}, {3, {"x;\ny", "2"}}, {6, {"3", "4"}}}));
    // With tabs as the separator, a tab is no blank to drop.
    Reader tabs(Dialect::file, '\t');
    Fields cells;
    const RecordFn take = [&](std::span<const std::string_view> r) -> Status {
        cells.assign(r.begin(), r.end());
        return {};
    };
    // With tabs as separator, the leading and trailing tabs make empty fields, while the spaces
    // around b are still trimmed.
    ASSERT_TRUE(tabs.feed("\ta\t b \t\n", take));
    EXPECT_EQ(cells, (Fields{"", "a", "b", ""}));
}

TEST(CsvWriterTest, QuotesOnlyWhatNeedsIt) {
    // Quoting is needed for a separator, a quote, a leading blank (space, tab, no-break or
    // ideographic space), CR, LF, or a field that is exactly \. . A trailing blank, \.x and the
    // empty field stay bare.
    const Fields fields = {"plain",      "with,comma", R"(with "quote")",
                           " lead",      "\tlead",     "\u00a0nbsp",
                           "\u3000ideo", "cr\r",       "lf\n",
                           "\\.",        "\\.x",       "",
                           "trail "};
    EXPECT_EQ(join_record(fields),
              "plain,\"with,comma\",\"with \"\"quote\"\"\",\" lead\",\"\tlead\","
              "\"\u00a0nbsp\",\"\u3000ideo\",\"cr\r\",\"lf\n\",\"\\.\",\\.x,,trail ");
    // What the writer quotes, the reader gives back.
    EXPECT_EQ(*split_record(join_record(fields)), fields);
}

} // namespace
} // namespace quon::csv
