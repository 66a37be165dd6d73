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
    if (piece == 0) piece = text.size() + 1;
    for (std::size_t i = 0; i < text.size(); i += piece)
        QUON_TRY(reader.feed(text.substr(i, piece), keep));
    QUON_TRY(reader.finish(keep));
    return rows;
}

TEST(CsvSplitRecordTest, SplitsFieldsAndHonoursQuotes) {
    struct Case {
        std::string in;
        Fields want;
    };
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
        if (++seen == 2) return fail("enough");
        return {};
    };
    auto st = reader.feed("a\nb\nc\nd\n", stop_at_second);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "enough");
    EXPECT_EQ(seen, 2);
}

TEST(CsvWriterTest, QuotesOnlyWhatNeedsIt) {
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
