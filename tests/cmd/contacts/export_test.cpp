// The export command and the CSV it writes, against a fake backend.
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmd/contacts/contacts_fixture.hpp"
#include "cmd/contacts/export_csv.hpp"
#include "support/files.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::contacts {
namespace {

using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;
using quon::testing::TempDir;

// The twelve fixed columns every export starts with, in this order, before any other member names.
const std::string kHeader = "id,database_id,phone,name,is_valid,country_code,operator,timezone,"
                            "valor_id,profile_id,created_at,updated_at";

// Runs WriteExportCSV with a sink that appends each chunk to one string. QUON_TRY returns the
// error early, so a caller gets either the whole CSV or the failure, never a partial string.
Result<std::string> csvOf(const std::string& answer) {
    std::string out;
    QUON_TRY(WriteExportCSV(answer, [&](std::string_view bytes) -> Status {
        out += bytes;
        return {};
    }));
    return out;
}

// Extra columns follow the fixed ones in byte order, so uppercase "Beta" precedes "alpha". Each of
// the four elements gives a row of 16 cells: the null element writes an all-empty row, and the
// empty attributes object is written as {}.
TEST(ExportCSVTest, FixedColumnsThenTheRestSorted) {
    auto csv = csvOf(R"({"success":true,"data":[{"zeta":1,"id":7},{"alpha":"a","phone":"+1"},)"
                     R"(null,{"Beta":true,"attributes":{}}]})");
    ASSERT_TRUE(csv.has_value()) << csv.error().message();
    EXPECT_EQ(*csv, kHeader + ",Beta,alpha,attributes,zeta\n"
                              "7,,,,,,,,,,,,,,,1\n"
                              ",,+1,,,,,,,,,,,a,,\n"
                              ",,,,,,,,,,,,,,,\n"
                              ",,,,,,,,,,,,true,,{},\n");
}

// Cells are quoted when they hold a comma, double quote, CR, LF or backslash, or start with a
// space or no-break space; a trailing space alone does not quote. Inner quotes are doubled.
// Numbers never use exponents, and whole floats drop ".0".
TEST(ExportCSVTest, CellTextsAndQuoting) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("Pune")", "Pune"},
        {R"(" lead")", "\" lead\""},
        {"\"\\u00a0nbsp\"", "\"\u00a0nbsp\""},
        {R"("a,b")", "\"a,b\""},
        {R"("say \"hi\"")", "\"say \"\"hi\"\"\""},
        {R"("two\nlines")", "\"two\nlines\""},
        {R"("cr\r")", "\"cr\r\""},
        {R"("\\.")", "\"\\.\""},
        {R"("trail ")", "trail "},
        {"1234567", "1234567"},
        {"1234567.0", "1234567"},
        {"-12", "-12"},
        {"0.5", "0.5"},
        {"1e-7", "0.0000001"},
        {"1e21", "1000000000000000000000"},
        {"true", "true"},
        {"false", "false"},
        {"null", ""},
        // Objects and lists as compact JSON in the order received, to be read back.
        {R"({"city":"Pune","n":1000000,"x":null,"a":[1,"b"]})",
         R"("{""city"":""Pune"",""n"":1000000,""x"":null,""a"":[1,""b""]}")"},
        {"[0.00001,123456,1234567]", R"("[0.00001,123456,1234567]")"},
        {R"({"z":{"y":[]},"a":"say \"hi\""})", R"("{""z"":{""y"":[]},""a"":""say \""hi\""""}")"},
    };
    for (const auto& [value, cell] : cases) {
        auto csv = csvOf(R"({"success":true,"data":[{"v":)" + value + "}]}");
        ASSERT_TRUE(csv.has_value()) << value << ": " << csv.error().message();
        // The value sits in member "v", the thirteenth column, so its row is twelve empty fixed
        // cells (12 commas) followed by the cell.
        EXPECT_EQ(*csv, kHeader + ",v\n" + std::string(12, ',') + cell + "\n") << value;
    }
}

// Every rejected answer must fail before the sink is called even once, so nothing is written. A
// false or missing success gives "export failed", with the server's error appended when present.
// Type mismatches name the JSON path, as in data[1]. Messages are compared only up to the expected
// prefix.
TEST(ExportCSVTest, AnswersThatAreNotExports) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"success":false,"error":"database locked","data":[{"id":1}]})",
         "export failed: database locked"},
        {R"({"data":[]})", "export failed"},
        {"", "export failed"},
        {"null", "export failed"},
        {R"({"success":true,"data":{"id":1}})",
         R"(apiclient: decode response: json: cannot decode object into list field "data")"},
        {R"({"success":true,"data":[{},"x"]})",
         R"(apiclient: decode response: json: cannot decode string into object field "data[1]")"},
        {R"({"success":"yes"})",
         R"(apiclient: decode response: json: cannot decode string into boolean field "success")"},
        {R"({"success":true,"total":1.5,"data":[]})",
         R"(apiclient: decode response: json: cannot decode number 1.5 into integer field "total")"},
        {"[]", "apiclient: decode response: json: cannot decode array into object"},
        {R"({"success":true,"data":[{"a":)", "apiclient: decode response: invalid JSON: "},
    };
    for (const auto& [answer, want] : cases) {
        int writes = 0;
        auto n = WriteExportCSV(answer, [&](std::string_view) -> Status {
            ++writes;
            return {};
        });
        ASSERT_FALSE(n.has_value()) << answer;
        EXPECT_EQ(n.error().message().substr(0, want.size()), want) << n.error().message();
        EXPECT_EQ(writes, 0) << answer;
    }
}

// Each element adds one distinct extra name, so 1001 elements exceed the cap. The refusal comes
// before the header is written.
TEST(ExportCSVTest, MemberNamesBeyondAThousandColumnsAreRefused) {
    auto answer = [](int names) {
        std::string a = R"({"success":true,"data":[)";
        for (int i = 0; i < names; ++i)
            a += std::string(i ? "," : "") + R"({"k)" + std::to_string(i) + R"(":1})";
        return a + "]}";
    };
    int writes = 0;
    auto n = WriteExportCSV(answer(1001), [&](std::string_view) -> Status {
        ++writes;
        return {};
    });
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().message(), "export has 1001 member names beyond the fixed columns; at "
                                   "most 1000 can be written as columns");
    EXPECT_EQ(writes, 0);
    // With exactly 1000 names the export succeeds, and k999 sorts last in byte order, ending the
    // header line. value_or("") makes a failure show up as a missing match.
    EXPECT_EQ(csvOf(answer(1000)).value_or("").find(",k999\n") != std::string::npos, true);
}

// Cells::spreadsheet_safe prefixes a single quote to text starting with =, +, -, @, tab or CR,
// including column names and negative numbers, but not to an '=' later in the text. The prefix is
// added before CSV quoting, so a leading tab that forces quoting by default no longer leads and
// the cell goes unquoted, while the CR cell stays quoted.
TEST(ExportCSVTest, SpreadsheetSafeCellsAreTextToASpreadsheet) {
    const std::string answer =
        R"j({"success":true,"data":[{"id":1,"phone":"+919876543210","name":"=HYPERLINK(\"x\")",)j"
        R"j("a":"-5","b":"@SUM(1)","c":"\tx","d":"\rx","e":"a=b","f":-5,"=g":"ok"}]})j";
    std::string safe;
    auto n = WriteExportCSV(
        answer,
        [&](std::string_view bytes) -> Status {
            safe += bytes;
            return {};
        },
        Cells::spreadsheet_safe);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    EXPECT_EQ(safe, kHeader + ",'=g,a,b,c,d,e,f\n" +
                        "1,,'+919876543210,\"'=HYPERLINK(\"\"x\"\")\",,,,,,,,,ok,'-5,'@SUM(1),"
                        "'\tx,\"'\rx\",a=b,'-5\n");
    // By default the data stay exact.
    EXPECT_EQ(csvOf(answer).value(),
              kHeader + ",=g,a,b,c,d,e,f\n" +
                  "1,,+919876543210,\"=HYPERLINK(\"\"x\"\")\",,,,,,,,,ok,-5,@SUM(1),"
                  "\"\tx\",\"\rx\",a=b,-5\n");
}

// With duplicate data members the later list is used, and text after the closing brace does not
// cause an error.
TEST(ExportCSVTest, TheLastDataListCountsAndTrailingTextIsIgnored) {
    auto csv = csvOf(R"({"data":[{"old":1}],"success":true,"data":[{"id":2}]} trailing)");
    ASSERT_TRUE(csv.has_value()) << csv.error().message();
    EXPECT_EQ(*csv, kHeader + "\n2,,,,,,,,,,,\n");
}

// 5000 rows make the output span more than one sink call. The error from the second call is
// returned as the export's error, unchanged.
TEST(ExportCSVTest, AWriteErrorStopsTheExport) {
    std::string answer = R"({"success":true,"data":[)";
    for (int i = 0; i < 5000; ++i)
        answer += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
    answer += "]}";
    int writes = 0;
    auto n = WriteExportCSV(answer, [&](std::string_view) -> Status {
        if (++writes == 1) return {};
        return fail("write x.csv: no space left on device");
    });
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().message(), "write x.csv: no space left on device");
}

// Runs in a fresh current directory, for the default file names.
class ContactsExportTest : public ContactsFixture {
  protected:
    // A fresh temporary directory becomes the current directory for each test, so default file
    // names land there. TearDown restores the previous directory before dir is destroyed.
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override {
        ContactsFixture::SetUp();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }
};

// The first contact has an attributes object and the second a name with a leading space. In the
// CSV below, attributes appear as quoted compact JSON, and " Sam" is quoted because of its leading
// space.
const std::string kTwoContacts =
    R"({"success":true,"total":2,"data":[{"id":1,"phone":"+919876543210","attributes":{"city":"Pune"}},)"
    R"({"id":2,"name":" Sam"}]})";
const std::string kTwoContactsCSV = kHeader + ",attributes\n" +
                                    "1,,+919876543210,,,,,,,,,,\"{\"\"city\"\":\"\"Pune\"\"}\"\n" +
                                    "2,,,\" Sam\",,,,,,,,,\n";

// The file name is Slug of the database name, fetched before the export. With a file as output,
// stdout stays empty and the summary goes to stderr.
TEST_F(ContactsExportTest, DefaultFileNameFromTheDatabaseName) {
    server.on("GET", "/api/v1/databases/290",
              FakeResponse{200, R"({"success":true,"data":{"name":"Q3 Leads / North"}})"});
    server.on("GET", "/api/v1/databases/290/export", FakeResponse{200, kTwoContacts});
    auto r = run({"export", "290"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "✓ Exported 2 contacts to q3-leads--north.csv\n");
    EXPECT_EQ(quon::testing::ReadFile("q3-leads--north.csv"), kTwoContactsCSV);
}

// A failed name lookup falls back to db-<id> without failing the export, while a name that slugs
// to nothing gives export.csv.
TEST_F(ContactsExportTest, NamesFallBackToTheId) {
    server.on("GET", "/api/v1/databases/5", FakeResponse{500, "down"});
    server.on("GET", "/api/v1/databases/5/export", FakeResponse{200, kTwoContacts});
    server.on("GET", "/api/v1/databases/6", FakeResponse{200, R"({"data":{"name":"!!!"}})"});
    server.on("GET", "/api/v1/databases/6/export", FakeResponse{200, kTwoContacts});
    EXPECT_EQ(run({"export", "5"}).err, "✓ Exported 2 contacts to db-5.csv\n");
    EXPECT_EQ(run({"export", "6"}).err, "✓ Exported 2 contacts to export.csv\n");
    EXPECT_EQ(quon::testing::ReadFile("db-5.csv"), kTwoContactsCSV);
}

// "-" sends only the CSV to stdout, with the summary on stderr, so the output can be piped. --out
// and --output may both be given only when they are equal.
TEST_F(ContactsExportTest, DashWritesOnlyTheCSVToStdout) {
    server.on("GET", "/api/v1/databases/8/export", FakeResponse{200, kTwoContacts});
    auto r = run({"export", "8", "-o", "-"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kTwoContactsCSV);
    EXPECT_EQ(r.err, "✓ Exported 2 contacts to stdout\n");
    r = run({"export", "8", "--out", "-", "--output", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = run({"export", "8", "--out", "a.csv", "--output", "b.csv"});
    EXPECT_EQ(r.err, "error: --out and --output disagree: \"a.csv\" vs \"b.csv\"\n");
}

// Both a failure reported in the answer and an HTTP error must leave keep.csv unchanged, with no
// temporary file left in the directory.
TEST_F(ContactsExportTest, AFailedExportLeavesTheOldFileAlone) {
    quon::testing::WriteFile("keep.csv", "earlier export\n");
    server.on("GET", "/api/v1/databases/3/export",
              FakeResponse{200, R"({"success":false,"error":"database locked"})"});
    server.on("GET", "/api/v1/databases/4/export", FakeResponse{502, "bad gateway"});
    auto r = run({"export", "3", "-o", "keep.csv"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: export failed: database locked\n");
    r = run({"export", "4", "--out", "keep.csv"});
    EXPECT_EQ(r.err, "error: api 502 Bad Gateway: bad gateway\n");
    EXPECT_EQ(quon::testing::ReadFile("keep.csv"), "earlier export\n");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"keep.csv"}) << "no temporary file stays behind";
}

// Contacts are personal data: an export over a file the user made private
// must not leave it readable by others.
TEST_F(ContactsExportTest, ReplacingAPrivateFileKeepsItPrivate) {
    // Under umask 022 a newly created file with the usual 0666 mode would end up 0644. The mode
    // staying 0600 shows the replacement keeps the old file's permissions. The umask is restored
    // right after the run, before any assertion can return early.
    std::ofstream("pii.csv") << "earlier export\n";
    ASSERT_EQ(::chmod("pii.csv", 0600), 0);
    const mode_t saved = ::umask(022);
    server.on("GET", "/api/v1/databases/290/export", FakeResponse{200, kTwoContacts});
    auto r = run({"export", "290", "-o", "pii.csv"});
    ::umask(saved);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(quon::testing::ReadFile("pii.csv"), kTwoContactsCSV);
    struct stat st {};
    ASSERT_EQ(::stat("pii.csv", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Sanitizers reserve more address space than any limit below allows.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(ContactsExportTest, AnAnnouncedLengthIsNoAllocation) {
    // A gigabyte announced, a few bytes sent, and the connection closed.
    FakeResponse liar;
    // The fake response declares a 1 GiB Content-Length, but its stream writes the 24-byte prefix
    // only at offset 0 and then returns false, ending the body.
    liar.content_length = std::size_t{1} << 30;
    liar.stream = [](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write(R"({"success":true,"data":[)", 24);
        return offset == 0;
    };
    server.on("GET", "/api/v1/databases/3/export", liar);
    // Under an address-space limit well below that gigabyte, in a child,
    // the export must fail as an error: not abort, and leave no file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, the limit is current use (the first statm field, total program size in pages,
    // times the page size) plus 400 MiB. Reserving the announced gigabyte up front would therefore
    // fail.
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::size_t used = 0;
        std::ifstream("/proc/self/statm") >> used;
        limit.rlim_cur = used * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (400u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        auto r = run({"export", "3", "-o", "out.csv"});
        // The child reports through its exit code, because test expectations in a forked child do
        // not reach the parent. The code is 0 when the run failed with an HTTP Get error and left
        // the directory empty. Otherwise it is 10 + 2·failed + clean: 12 means a file was left
        // behind, 11 means the run did not fail that way. _exit also keeps TearDown and TempDir
        // from running in the child.
        const bool failed = r.exit_code == 1 && r.err.starts_with("error: Get \"");
        const bool clean = std::filesystem::is_empty(dir.path());
        ::_exit(failed && clean ? 0 : 10 + failed * 2 + clean);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An abort or a kill ends the child by signal, which stops the test here before the exit code
    // is read.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// The output file is created before the request, so an unwritable path fails with no request sent.
TEST_F(ContactsExportTest, APathThatCannotBeWrittenFailsBeforeTheRequest) {
    auto r = run({"export", "3", "-o", "no/such/dir/x.csv"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("error: create no/such/dir/x.csv: ")) << r.err;
    EXPECT_TRUE(server.requests().empty());
}

// The first export gets a 401. After renewing through the CLI token endpoint, the retry must carry
// the new bearer token, and its answer is what lands in out.csv.
TEST_F(ContactsExportTest, ARejectedTokenIsRenewedOnce) {
    int calls = 0;
    server.on("GET", "/api/v1/databases/8/export", [&](const RecordedRequest& req) {
        if (++calls == 1) return FakeResponse{401, R"({"error":"unauthorized"})"};
        EXPECT_EQ(req.header("Authorization"), "Bearer tok-2");
        return FakeResponse{200, kTwoContacts};
    });
    server.on(
        "POST", "/api/v1/auth/cli/token",
        FakeResponse{200, R"({"access_token":"tok-2","refresh_token":"ref-2","expires_in":60})"});
    auto r = run({"export", "8", "-o", "out.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(quon::testing::ReadFile("out.csv"), kTwoContactsCSV);
}

} // namespace
} // namespace quon::cmd::contacts
