/*
 * Checks the contact import readers. ReadCSV, ReadJSON and ReadJSONL each turn a stream into
 * ParsedContacts: the kept list holds one compact JSON object per accepted contact, and skipped
 * counts records dropped for a missing or invalid phone. ReadOptions carries the phone check, a
 * worker count whose results must match a single-worker read, and an optional RejectSink that
 * receives skipped records in file order. Helpers for format detection, delimiter detection,
 * header normalisation and batch arrays are tested alongside.
 */
#include "cmd/contacts/import_readers.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "pkg/phone/phone.hpp"

namespace quon::cmd::contacts {
namespace {

using namespace std::string_literals;

// Every test validates phones with IsValidInternational. workers is passed through so tests can
// compare 0 with several.
ReadOptions options(unsigned workers = 0) {
    ReadOptions o;
    o.valid_phone = pkg::phone::IsValidInternational;
    o.workers = workers;
    return o;
}

using Reader = Result<ParsedContacts> (*)(std::istream&, const ReadOptions&);

Result<ParsedContacts> read(Reader reader, const std::string& text, unsigned workers = 0) {
    std::istringstream in(text);
    return reader(in, options(workers));
}

// Copies the kept contacts out through at(i), so a mismatch prints as a whole vector of JSON
// strings.
std::vector<std::string> kept(const ParsedContacts& p) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < p.kept.size(); ++i)
        out.emplace_back(p.kept.at(i));
    return out;
}

// Only the last path component's extension counts, case-insensitively. .jsonl and .ndjson map to
// jsonl, a directory named *.json does not count, a bare ".json" still does, and anything else,
// including no extension, is csv.
TEST(ImportReadersTest, DetectsFormatFromTheExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.json", "json"},           {"a.JSON", "json"},      {"dir.jsonl/a.JSONL", "jsonl"},
        {"x.ndjson", "jsonl"},        {"contacts.txt", "csv"}, {"contacts", "csv"},
        {"dir.json/contacts", "csv"}, {".json", "json"},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(DetectFormat(path), want) << path;
}

// Mobile, left of Phone, supplies the phone, and the Phone column becomes an attribute. Attribute
// keys are lowercased headers, so City and CITY collide and the later non-empty cell wins (York
// over Leeds, Pune over an empty cell). Names and cells are trimmed, and a phone with an extension
// is kept as written. The national number, the too-short number and the empty phone are the three
// skips; the blank line is not counted.
TEST(ImportReadersTest, CSVColumnRules) {
    const std::string text = "Mobile, Name ,Phone,City,CITY,Note,\xC3\x89tat\n"
                             "+919876543210,  Asha ,+14155552671,Pune,,\" a, b \",MH\n"
                             "+447400123456,,,Leeds,York\n"
                             "\xC2\xA0+14155552671\xE3\x80\x80,Sam\n"
                             "9876543210,national\n"
                             "+91 98765,too short\n"
                             ",empty\n"
                             "\n"
                             "+1 650 253 0000 ext. 2,ext\n";
    auto p = read(ReadCSV, text);
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(
        kept(*p),
        (std::vector<std::string>{
            R"({"attributes":{"city":"Pune","note":"a, b","phone":"+14155552671","état":"MH"},"name":"Asha","phone":"+919876543210"})",
            R"({"attributes":{"city":"York"},"phone":"+447400123456"})",
            R"({"name":"Sam","phone":"+14155552671"})",
            R"({"name":"ext","phone":"+1 650 253 0000 ext. 2"})",
        }));
    EXPECT_EQ(p->skipped.total(), 3u);
}

// A row without a phone cell is one skip, while cells beyond the header are ignored.
TEST(ImportReadersTest, CSVRowsTooShortForThePhoneAreSkipped) {
    auto p = read(ReadCSV, "name,phone\nAsha\nSam,+14155552671,extra\n");
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(kept(*p), std::vector<std::string>{R"({"name":"Sam","phone":"+14155552671"})"});
    EXPECT_EQ(p->skipped.total(), 1u);
}

// These fail the whole read. Column 16 counts from the line start: "+14155552671,Sa" is 15 bytes,
// so the bare quote is the 16th.
TEST(ImportReadersTest, CSVErrors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "csv has no data rows"},
        {"phone,name\n", "csv has no data rows"},
        {"name,email\nAsha,a@x\n",
         "csv has no phone column (tried phone, phone_number, mobile or msisdn)"},
        {"phone,name\n+14155552671,Sa\"m\n", "bare \" in unquoted field on line 2, column 16"},
        {"name,email\nAsha,\"a@x\n",
         "missing closing \" for the quoted field that starts on line 2"},
    };
    for (const auto& [text, want] : cases) {
        auto p = read(ReadCSV, text);
        ASSERT_FALSE(p.has_value()) << text;
        EXPECT_EQ(p.error().message(), want) << text;
    }
}

// An invalid phone never fails the read, even when it is the only row; it only adds one to the
// skipped tally.
TEST(ImportReadersTest, OddPhonesAreSkippedNotErrors) {
    for (const char* phone : {"", "   ", "9876543210", "+44 abc", "+1234567890123456789",
                              "+1415555267", "+00 14155552671", "+1 (415) 555-267x"}) {
        auto p = read(ReadCSV, "phone\n\"" + std::string(phone) + "\"\n");
        ASSERT_TRUE(p.has_value()) << phone << ": " << p.error().message();
        EXPECT_EQ(p->kept.size(), 0u) << phone;
        EXPECT_EQ(p->skipped.total(), 1u) << phone;
    }
}

// A numeric phone is passed over and mobile fills in, but a present, invalid phone string skips
// the record even with a valid mobile. Names match case-insensitively and phone values are
// trimmed. FULL_NAME gives the name, while customer_name is dropped entirely. Other members keep
// their original key case as attributes, including a null one named attributes. 1.5e3 becomes
// 1500, the 20-digit integer stays exact, and a blank name is omitted. Row 2 and the phoneless
// last row are the two skips.
TEST(ImportReadersTest, JSONMemberRules) {
    const std::string text = R"([
      {"phone": 14155552671, "mobile": "+14155552671", "city": "SF"},
      {"phone": "12345", "mobile": "+14155552671"},
      {"Phone": " +919876543210 ", "Mobile": "+14155552671", "FULL_NAME": "Asha",
       "customer_name": "ignored", "Plan": {"tier": 2, "tags": ["a"]}, "attributes": null,
       "score": 1.5e3, "big": 12345678901234567890},
      {"msisdn": "+447400123456", "name": "  "},
      {"name": "no phone"}
    ])";
    for (unsigned workers : {0u, 2u}) {
        auto p = read(ReadJSON, text, workers);
        ASSERT_TRUE(p.has_value()) << p.error().message();
        EXPECT_EQ(
            kept(*p),
            (std::vector<std::string>{
                R"({"attributes":{"city":"SF"},"phone":"+14155552671"})",
                R"({"attributes":{"Plan":{"tags":["a"],"tier":2},"attributes":null,"big":12345678901234567890,"score":1500},"name":"Asha","phone":"+919876543210"})",
                R"({"phone":"+447400123456"})",
            }));
        EXPECT_EQ(p->skipped.total(), 2u);
    }
}

// Elements are numbered from 1, so "x" at index 1 is reported as element 2. Invalid JSON is
// compared only by prefix.
TEST(ImportReadersTest, JSONMustBeAnArrayOfObjects) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"phone":"+14155552671"})", "json: want an array of objects, got an object"},
        {R"([{"phone":"+14155552671"}, "x"])", "json: element 2 is a string, not an object"},
        {R"([{"phone":"+1"},)", "json: invalid JSON: "},
        {"", "json: invalid JSON: "},
    };
    for (const auto& [text, want] : cases) {
        auto p = read(ReadJSON, text);
        ASSERT_FALSE(p.has_value()) << text;
        EXPECT_EQ(p.error().message().substr(0, want.size()), want) << p.error().message();
    }
}

// CRLF endings and blank or whitespace-only lines are ignored, and a last line without a newline
// is still read.
TEST(ImportReadersTest, JSONLines) {
    auto p = read(ReadJSONL, "{\"phone\":\"+14155552671\",\"n\":1}\r\n\n   \n"
                             "{\"mobile\":\"bad\"}\n{\"phone\":\"+919876543210\"}");
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(kept(*p), (std::vector<std::string>{
                            R"({"attributes":{"n":1},"phone":"+14155552671"})",
                            R"({"phone":"+919876543210"})",
                        }));
    EXPECT_EQ(p->skipped.total(), 1u);

    const std::pair<std::string, std::string> cases[] = {
        {"{\"phone\":\"+1\"}\n\n[1]\n", "jsonl: line 3: want an object, got an array"},
        {"{\"phone\":\"+1\"} {}\n", "jsonl: line 1: invalid JSON: "},
        {"\"text\"\n", "jsonl: line 1: want an object, got a string"},
        {"{}\n" + std::string(4 << 20, ' ') + "x\n", "line 2: longer than 4 MiB"},
        // An error on an earlier line wins over a later line that is too long.
        {"nope\n{}\n" + std::string((4 << 20) + 1, 'x'), "jsonl: line 1: invalid JSON: "},
    };
    for (const auto& [text, want] : cases) {
        auto q = read(ReadJSONL, text, 2);
        ASSERT_FALSE(q.has_value()) << text.substr(0, 40);
        EXPECT_EQ(q.error().message().substr(0, want.size()), want) << q.error().message();
    }
}

// Every third of the 7000 rows (i = 0, 3, …, 6999) has phone "123", giving 2334 skips. Three
// workers must give the same skips and the same kept order as one.
TEST(ImportReadersTest, WorkerProcessesKeepFileOrder) {
    std::string csv = "phone,n\n", jsonl;
    for (int i = 0; i < 7000; ++i) {
        const auto phone = i % 3 == 0 ? "123" : "+9198" + std::to_string(10000000 + i);
        csv += phone + "," + std::to_string(i) + "\n";
        jsonl += R"({"phone":")" + phone + R"(","n":)" + std::to_string(i) + "}\n";
    }
    for (auto [reader, text] : {std::pair<Reader, std::string>{ReadCSV, csv}, {ReadJSONL, jsonl}}) {
        auto one = read(reader, text, 0);
        auto many = read(reader, text, 3);
        ASSERT_TRUE(one && many);
        EXPECT_EQ(one->skipped.total(), 2334u);
        EXPECT_EQ(many->skipped.total(), one->skipped.total());
        EXPECT_EQ(kept(*many), kept(*one));
    }
}

// array(begin, end) joins the half-open range [begin, end) of appended contacts into one JSON
// array.
TEST(ImportReadersTest, BatchArraysJoinContacts) {
    ContactList list;
    for (const char* c : {R"({"phone":"1"})", R"({"phone":"2"})", R"({"phone":"3"})"})
        list.append(c);
    EXPECT_EQ(list.array(0, 2), R"([{"phone":"1"},{"phone":"2"}])");
    EXPECT_EQ(list.array(2, 3), R"([{"phone":"3"}])");
}

// Separators inside quotes are not counted, and the most frequent one wins: "a,b;c;d\tx" picks ';'
// with 2 against 1. On a tie, ',' beats ';' and tab beats '|', and a line with no separator
// defaults to ','.
TEST(ImportReadersTest, DelimiterFromTheHeaderLine) {
    const std::pair<std::string, char> cases[] = {
        {"phone,name", ','},
        {"phone;name;city", ';'},
        {"phone\tname", '\t'},
        {"phone|name", '|'},
        {"phone", ','},
        {"\"a;b;c\",name", ','},
        {"\"x,y\";phone;name", ';'},
        {"a,b;c;d\tx", ';'},
        {"a;b,c", ','},
        {"a\tb|c", '\t'},
    };
    for (const auto& [line, want] : cases)
        EXPECT_EQ(DetectDelimiter(line), want) << line;
}

// Cells are trimmed and lowercased, and each space, hyphen or dot becomes an underscore, so "Phone
// 1 - Value" gives three underscores.
TEST(ImportReadersTest, HeadersAreMatchedNormalised) {
    const std::pair<std::string, std::string> cases[] = {
        {" Phone Number ", "phone_number"},
        {"MSISDN", "msisdn"},
        {"Full-Name", "full_name"},
        {"customer.name", "customer_name"},
        {"Phone 1 - Value", "phone_1___value"},
    };
    for (const auto& [cell, want] : cases)
        EXPECT_EQ(NormaliseHeader(cell), want) << cell;
    // Mobile-Phone normalises to mobile_phone, which is no phone column, so Phone Number supplies
    // the phone. The unused column keeps its lowercased original header, "mobile-phone", as its
    // attribute key.
    auto p = read(ReadCSV, "Mobile-Phone,Phone Number,Customer Name\n"
                           "x,+14155552671,Sam\n");
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(kept(*p),
              (std::vector<std::string>{
                  R"({"attributes":{"mobile-phone":"x"},"name":"Sam","phone":"+14155552671"})"}));
}

TEST(ImportReadersTest, AttributesColumnOfJSONObjects) {
    // An export read back: the backend's own columns are no attributes, the
    // JSON cell gives its members, and a named column wins over a member.
    const std::string text =
        "id,database_id,phone,name,is_valid,timezone,created_at,attributes,plan\n"
        "7,292,+14155552671,Sam,true,America/Los_Angeles,2024-01-01,"
        "\"{\"\"plan\"\":\"\"basic\"\",\"\"tags\"\":[\"\"a\"\",1],\"\"city\"\":\"\"Pune\"\"}\","
        "gold\n"
        "8,292,+919876543210,,true,,,not json,\n"
        "9,292,+919876543211,,true,,,,\n";
    // Row 8's unparseable cell is kept as an attribute literally named attributes, and row 9's
    // empty cell adds none. id, database_id, is_valid, timezone and created_at never appear as
    // attributes.
    auto p = read(ReadCSV, text);
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(
        kept(*p),
        (std::vector<std::string>{
            R"({"attributes":{"city":"Pune","plan":"gold","tags":["a",1]},"name":"Sam","phone":"+14155552671"})",
            R"({"attributes":{"attributes":"not json"},"phone":"+919876543210"})",
            R"({"phone":"+919876543211"})"}));
}

// Keeps what a reader rejects, as the --rejects file would.
struct Rejected : RejectSink {
    // One string per callback, in call order: the header's first cell; then, for each skipped CSV
    // row, its line, reason text and cell count; and for each skipped JSON record, the raw JSON.
    std::vector<std::string> seen;
    Status Header(std::span<const std::string_view> cells) override {
        seen.push_back("header " + std::string(cells.empty() ? "" : cells[0]));
        return {};
    }
    Status Row(std::size_t line, SkipReason reason,
               std::span<const std::string_view> cells) override {
        seen.push_back(std::to_string(line) + " " + std::string(ReasonText(reason)) + " " +
                       std::to_string(cells.size()));
        return {};
    }
    Status Record(std::size_t line, SkipReason reason, std::string_view json) override {
        seen.push_back(std::to_string(line) + " " + std::string(ReasonText(reason)) + " " +
                       std::string(json));
        return {};
    }
};

TEST(ImportReadersTest, RejectedRecordsInFileOrderWithWorkers) {
    std::string csv = "phone,n\n";
    std::vector<std::string> want = {"header phone"};
    for (int i = 0; i < 5000; ++i) {
        const int line = i + 2;
        if (i % 7 == 0) {
            csv += "+91 98,x\n";
            want.push_back(std::to_string(line) + " invalid phone 2");
        } else if (i % 11 == 0) {
            csv += "\n";
            continue;
        } else if (i % 13 == 0) {
            csv += "  ,x\n";
            want.push_back(std::to_string(line) + " no phone 2");
        } else {
            csv += "+9198" + std::to_string(10000000 + i) + "," + std::to_string(i) + "\n";
        }
    }
    for (unsigned workers : {0u, 2u}) {
        Rejected rejected;
        auto o = options(workers);
        o.rejects = &rejected;
        std::istringstream in(csv);
        auto p = ReadCSV(in, o);
        ASSERT_TRUE(p.has_value()) << p.error().message();
        EXPECT_EQ(rejected.seen, want) << workers;
        // Everything reported after the header line is a skip, so the skipped total equals the
        // reported rows.
        EXPECT_EQ(p->skipped.total(), want.size() - 1);
    }
}

TEST(ImportReadersTest, SpreadsheetEncodings) {
    // Builds UTF-16 from ASCII text by pairing each byte with a zero byte, little- or big-endian
    // after the matching byte order mark.
    auto utf16 = [](std::string_view text, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : text) {
            if (!little) out.push_back('\0');
            out.push_back(c);
            if (little) out.push_back('\0');
        }
        return out;
    };
    const std::string plain = "phone;name\r\n+14155552671;Sam\r\n";
    // Each encoding must read like the plain text, including the ';' delimiter and CRLF line
    // endings.
    for (const auto& text : {"\xEF\xBB\xBF" + plain, utf16(plain, true), utf16(plain, false)}) {
        auto p = read(ReadCSV, text);
        ASSERT_TRUE(p.has_value()) << p.error().message();
        EXPECT_EQ(kept(*p), (std::vector<std::string>{R"({"name":"Sam","phone":"+14155552671"})"}));
    }
    // A mark in JSON files is dropped too.
    auto p = read(ReadJSONL, "\xEF\xBB\xBF{\"phone\":\"+14155552671\"}\n");
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(p->kept.size(), 1u);
}

} // namespace
} // namespace quon::cmd::contacts
