/*
 * Table-driven checks for split_csv_record and join_csv_record, which read and build a single CSV
 * record. Splitting returns either the field list or an error whose message names the column of
 * the fault. The join test feeds its result back to the splitter so the two must agree.
 */
#include "cli/csv_record.hpp"

#include <gtest/gtest.h>

namespace quon::cli {
namespace {

using Fields = std::vector<std::string>;

TEST(CsvRecordTest, SplitsFieldsAndHonoursQuotes) {
    struct Case {
        std::string in;
        Fields want;
    };
    // Empty input is zero fields while "," is two empty ones; spaces are kept, a quoted "" is one
    // empty field, and a newline is an ordinary character.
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
        {"line\nbreak", {"line\nbreak"}},
    };
    for (const auto& c : cases) {
        auto got = split_csv_record(c.in);
        ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.in;
    }
}

// Columns count from 1: the bare quote in a"b sits at 2, an unclosed field is reported where it
// opens (3 in x,"open), and text after a closing quote at its own position (4 in "a"b).
TEST(CsvRecordTest, ReportsStrayQuotes) {
    EXPECT_EQ(split_csv_record(R"(a"b)").error().message(),
              R"(bare " in unquoted field at column 2)");
    EXPECT_EQ(split_csv_record(R"(x,"open)").error().message(),
              R"(missing closing " for the field at column 3)");
    EXPECT_EQ(split_csv_record(R"("a"b)").error().message(),
              R"(unexpected text after closing " at column 4)");
}

TEST(CsvRecordTest, JoinRoundTrips) {
    const Fields fields = {"plain", "with,comma", R"(with "quote")", " lead", ""};
    std::string joined = join_csv_record(fields);
    // Only fields holding a comma, a quote or a leading space get quoted, with inner quotes
    // doubled; the empty last field shows up as a trailing comma.
    EXPECT_EQ(joined, R"(plain,"with,comma","with ""quote"""," lead",)");
    // The trailing empty field survives because "a," splits into two fields.
    EXPECT_EQ(*split_csv_record(joined), fields);
}

} // namespace
} // namespace quon::cli
