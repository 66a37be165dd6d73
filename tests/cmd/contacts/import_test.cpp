// The import command: steps, batching and errors against a fake backend.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cmd/contacts/contacts_fixture.hpp"
#include "support/files.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::contacts {
namespace {

using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;
using quon::testing::TempDir;

// Fixture for the import tests. Input files go into a temporary directory. `run`, `server` and
// `env` come from the base fixture, so each test first sets up the backend's answers with
// `server.on` and then runs the command.
class ContactsImportTest : public ContactsFixture {
  protected:
    TempDir dir;
    // Counts generated CSVs so each call to csv gets its own name (c1.csv, c2.csv, ...). A test
    // that builds two CSVs therefore never overwrites the first.
    int files = 0;
    // Writes an input file readable by its owner only and returns its path, which the tests pass
    // to --from or --file.
    std::string file(const std::string& name, const std::string& content) {
        return dir.file(name, content, std::filesystem::perms::owner_read);
    }
    // A CSV of `valid` good phones and `invalid` bad ones, in that order.
    std::string csv(int valid, int invalid) {
        std::string text = "phone,name\n";
        // Good phones count up from +919810000000: row i gets +9198 followed by 10000000 + i. So i
        // = 1000 gives +919810001000 with name C1000, which is what the batching test expects in
        // its last batch.
        for (int i = 0; i < valid; ++i)
            text += "+9198" + std::to_string(10000000 + i) + ",C" + std::to_string(i) + "\n";
        // Bad rows such as 555-0 follow all the good ones, so skipped rows never sit between the
        // contacts that a batch carries.
        for (int i = 0; i < invalid; ++i)
            text += "555-" + std::to_string(i) + ",bad\n";
        return file("c" + std::to_string(++files) + ".csv", text);
    }
};

// Parses a recorded request body, which is a JSON array of contacts, and returns its element
// count: the number of contacts that one batch sent.
std::size_t contactsIn(const RecordedRequest& req) {
    return nlohmann::json::parse(req.body).size();
}

// 1001 valid rows with the default batch size of 500 give three batches of 500, 500 and 1. Each
// progress line shows the running total, not the batch's own size, and the two invalid rows appear
// only in the counts.
TEST_F(ContactsImportTest, UploadsInBatchesInFileOrder) {
    server.on("POST", "/api/v1/databases/42/contacts", FakeResponse{200, R"({"success":true})"});
    auto path = csv(1001, 2);
    auto r = run({"import", "42", "--from", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "Parsed 1001 valid contacts (2 skipped: invalid phone)\n"
                     "Uploaded batch 1/3 (500/1001 contacts)\n"
                     "Uploaded batch 2/3 (1000/1001 contacts)\n"
                     "Uploaded batch 3/3 (1001/1001 contacts)\n");
    EXPECT_EQ(r.out, "✓ Imported 1001 contacts (2 skipped)\n");
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(contactsIn(reqs[0]), 500u);
    EXPECT_EQ(contactsIn(reqs[1]), 500u);
    // The final batch carries only row 1000, and each contact is serialized with name before
    // phone.
    EXPECT_EQ(reqs[2].body, R"([{"name":"C1000","phone":"+919810001000"}])");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    // File order is kept: the first batch starts with rows C0 and C1.
    EXPECT_TRUE(reqs[0].body.starts_with(R"([{"name":"C0","phone":"+919810000000"},{"name":"C1")"));

    // --file and --from may both be given when they name the same path. With --batch-size 1000 and
    // --json, stdout holds only the summary, where total is imported 1001 plus skipped 2.
    r = run({"import", "42", "--file", path, "--from", path, "--batch-size", "1000", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"imported\":1001,\"skipped\":2,\"total\":1003}\n");
}

// An unparsable configuration is written first, yet the dry run still succeeds. It needs neither
// the config nor the server. Its JSON reports the plan: zero batches when nothing is kept, and the
// default batch size of 500.
TEST_F(ContactsImportTest, DryRunNeedsNoServer) {
    env.write_config("host: [unclosed\n");
    auto r = run({"import", "42", "--from", csv(0, 3), "--dry-run", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"kept":0,"skipped":{"invalid_phone":3,"no_phone":0,"row_too_short":0},)"
                     R"("skip":0,"batches":0,"batch_size":500})"
                     "\n");
    EXPECT_EQ(r.err, "Parsed 0 valid contacts (3 skipped: invalid phone)\n");
}

// Five contacts in batches of 2 make three batches (2, 2, 1). The handler answers 502 to the
// second request only.
TEST_F(ContactsImportTest, AFailingBatchIsNamedAndEarlierOnesStay) {
    int calls = 0;
    server.on("POST", "/api/v1/databases/7/contacts", [&](const RecordedRequest&) {
        if (++calls == 2) return FakeResponse{502, R"({"error":"overloaded"})"};
        return FakeResponse{200, "{}"};
    });
    const auto path = csv(5, 0);
    auto r = run({"import", "7", "--from", path, "--batch-size", "2"});
    // The command exits 1 with an empty stdout, so no success line is printed. Stderr gives a
    // resume command that repeats the original flags and adds --skip 2, the count of contacts
    // confirmed stored.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Parsed 5 valid contacts (0 skipped: invalid phone)\n"
                     "Uploaded batch 1/3 (2/5 contacts)\n"
                     "2 of 5 contacts are stored; the batch that failed may or may not be.\n"
                     "To continue after the stored ones, run:\n"
                     "  quon contacts import 7 --from " +
                         path +
                         " --batch-size 2 --skip 2\n"
                         "error: upload batch 2/3: api 502: overloaded\n");
    // Only two requests are made: the 502 is not retried, and the third batch is never sent once
    // one batch fails.
    EXPECT_EQ(calls, 2);
}

// A 200 status is not enough: a body that does not decode as JSON fails the only batch with a
// decode error.
TEST_F(ContactsImportTest, AnswerThatIsNotJSONFailsTheBatch) {
    server.on("POST", "/api/v1/databases/7/contacts", FakeResponse{200, "<html>", "text/html"});
    auto r = run({"import", "7", "--from", csv(1, 0)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.find("error: upload batch 1/1: apiclient: decode response: invalid JSON") !=
                std::string::npos)
        << r.err;
}

// Each case must fail with exit 1 before any upload, and the cases show the order of checks. A bad
// --batch-size is reported even for a missing file. A missing file is reported before an unknown
// --format. Format names are case-sensitive, a JSON file must hold an array, and a file whose rows
// are all invalid stops with nothing to upload.
TEST_F(ContactsImportTest, RefusesBeforeReading) {
    const auto good = csv(1, 0);
    const auto json = file("c.json", R"({"phone":"+14155552671"})");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"import", "0", "--from", good}, "db id must be a positive integer, got \"0\""},
        {{"import", "4", "--from", good, "--batch-size", "0"},
         "--batch-size must be at least 1, got 0"},
        {{"import", "4", "--from", "missing.csv", "--batch-size", "-5"},
         "--batch-size must be at least 1, got -5"},
        {{"import", "4", "--file", "a.csv", "--from", "b.csv"},
         "--file and --from disagree: \"a.csv\" vs \"b.csv\""},
        {{"import", "4"}, "--from FILE is required (or legacy --file)"},
        {{"import", "4", "--from", "missing.csv", "--format", "xml"},
         "parse missing.csv: open missing.csv: no such file or directory"},
        {{"import", "4", "--from", good, "--format", "JSON"},
         "parse " + good + ": unknown format \"JSON\""},
        {{"import", "4", "--from", dir.str()},
         "parse " + dir.str() + ": read " + dir.str() + ": is a directory"},
        {{"import", "4", "--from", json},
         "parse " + json + ": json: want an array of objects, got an object"},
        {{"import", "4", "--from", csv(0, 2)}, "nothing to upload"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 1) << ::testing::PrintToString(c.args);
        // Only the end of stderr is matched, since parse summary lines may come before the error.
        EXPECT_TRUE(r.err.ends_with("error: " + c.err + "\n"))
            << ::testing::PrintToString(c.args) << "\n"
            << r.err;
    }
    // Checked once after all cases: none of them reached the backend.
    EXPECT_TRUE(server.requests().empty());
}

// The .NDJSON extension is recognized whatever its case and read as one JSON object per line. The
// mobile member is taken as the phone, and the unknown member x is kept under attributes with its
// array value intact. The .txt file is read as a JSON array because --format json is given.
TEST_F(ContactsImportTest, FormatFromFlagOrExtension) {
    server.on("POST", "/api/v1/databases/3/contacts", FakeResponse{200, "{}"});
    const auto lines = file("people.NDJSON", "{\"mobile\":\"+14155552671\",\"x\":[1]}\n");
    const auto typed = file("people.txt", "[{\"phone\":\"+14155552671\"}]");
    EXPECT_EQ(run({"import", "3", "--from", lines}).exit_code, 0);
    EXPECT_EQ(server.requests().back().body,
              R"([{"attributes":{"x":[1]},"phone":"+14155552671"}])");
    EXPECT_EQ(run({"import", "3", "--from", typed, "--format", "json"}).exit_code, 0);
    EXPECT_EQ(server.requests().back().body, R"([{"phone":"+14155552671"}])");
}

} // namespace
} // namespace quon::cmd::contacts

namespace quon::cmd::contacts {
namespace {

// Four spreadsheet exports of the same row must all produce the same upload: a CSV starting with a
// UTF-8 byte-order mark, one separated by semicolons, one by tabs, and a UTF-16 text file with
// CRLF line ends. Headers match whatever their case, Phone Number counts as the phone column, and
// City becomes the attribute city.
TEST_F(ContactsImportTest, SpreadsheetFilesAreRead) {
    server.allow("POST", "/api/v1/databases/5/contacts", [](const RecordedRequest&) {
        return FakeResponse{200, "{}"};
    });
    const std::string want =
        R"([{"attributes":{"city":"Pune"},"name":"Asha","phone":"+919876543210"}])";
    // "Unicode text": UTF-16 little-endian with its mark, tabs between cells.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII character is followed by a zero byte, which is how UTF-16 little-endian stores
    // characters below 128.
    for (char c : std::string("Phone Number\tName\tCity\r\n+919876543210\tAsha\tPune\r\n")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    const std::pair<std::string, std::string> files[] = {
        {"bom.csv", "\xEF\xBB\xBFphone,name,city\n+919876543210,Asha,Pune\n"},
        {"europe.csv", "Phone;Name;City\n+919876543210;Asha;Pune\n"},
        {"tabs.csv", "phone\tname\tcity\n+919876543210\tAsha\tPune\n"},
        {"unicode.txt", utf16},
    };
    for (const auto& [name, content] : files) {
        auto r = run({"import", "5", "--from", file(name, content)});
        ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
        // requests().back() is the upload made by this iteration's run, so every variant is
        // compared against the same body.
        EXPECT_EQ(server.requests().back().body, want) << name;
    }
}

// No header here matches the default phone names, so parsing fails even in a dry run until
// --phone-column picks one.
TEST_F(ContactsImportTest, ColumnsChosenByFlags) {
    server.on("POST", "/api/v1/databases/5/contacts", FakeResponse{200, "{}"});
    const auto crm = file("crm.csv", "Given Name,Phone 1 - Value,Mobile Phone\n"
                                     "Asha,+919876543210,+14155552671\n");
    auto r = run({"import", "5", "--from", crm, "--dry-run"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "error: parse " + crm +
                  ": csv has no phone column (tried phone, phone_number, mobile or msisdn)\n");

    // With explicit columns, Mobile Phone becomes the phone and Given Name the name. The unchosen
    // Phone 1 - Value column is kept as an attribute under its lowercased header.
    r = run({"import", "5", "--from", crm, "--phone-column", "Mobile Phone", "--name-column",
             "Given Name"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().body,
              R"([{"attributes":{"phone 1 - value":"+919876543210"},"name":"Asha",)"
              R"("phone":"+14155552671"}])");

    // --phone-column must match a header exactly, so lowercase mobile phone is refused. The error
    // quotes every header cell.
    r = run({"import", "5", "--from", crm, "--phone-column", "mobile phone", "--dry-run"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: parse " + crm +
                         ": --phone-column \"mobile phone\" is not a column of this file; its "
                         "header has \"Given Name\", \"Phone 1 - Value\" and \"Mobile Phone\"\n");

    const auto semicolons = file("semi.csv", "phone;name\n+919876543210;Asha\n");
    // Forcing a comma on a semicolon file leaves a single column named phone;name, so no phone
    // column is found.
    r = run({"import", "5", "--from", semicolons, "--delimiter", ",", "--dry-run"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("csv has no phone column (tried phone, phone_number, mobile or "
                                "msisdn)\n"))
        << r.err;
    // Only comma, semicolon, pipe and tab are accepted as --delimiter.
    r = run({"import", "5", "--from", semicolons, "--delimiter", "colon", "--dry-run"});
    EXPECT_EQ(r.err, "error: --delimiter must be \",\", \";\", \"|\" or tab, got \"colon\"\n");
    // --format jsonl overrides the .csv extension, and the column flags are then refused.
    r = run({"import", "5", "--from", semicolons, "--phone-column", "phone", "--format", "jsonl"});
    EXPECT_TRUE(r.err.ends_with("--phone-column and --name-column apply to CSV files only\n"))
        << r.err;
}

TEST_F(ContactsImportTest, RejectsFileForCSV) {
    const auto path = file("in.csv", "Phone,Name\n"
                                     "+919876543210,Asha\n"
                                     "12345,\"Rao,\nSam\"\n"
                                     "\n"
                                     ",nobody\n"
                                     "+14155552671\n"
                                     "\n"
                                     "short\n");
    const auto rejects = dir.str() + "/rejects.csv";
    // Using the Name column as the phone makes every non-blank row a reject. Each reject is
    // written with the file line where it starts, its reason and its original cells.
    auto r = run({"import", "5", "--from", path, "--dry-run", "--rejects", rejects,
                  "--phone-column", "Name"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // With the name column as the phone, every row is skipped for some reason.
    EXPECT_EQ(r.err,
              "Parsed 0 valid contacts (5 skipped: invalid phone, 5 written to " + rejects + ")\n");
    EXPECT_EQ(quon::testing::ReadFile(rejects), "line,reason,Phone,Name\n"
                                                "2,invalid phone,+919876543210,Asha\n"
                                                "3,invalid phone,12345,\"Rao,\nSam\"\n"
                                                "6,invalid phone,,nobody\n"
                                                "7,row too short,+14155552671\n"
                                                "9,row too short,short\n");

    r = run({"import", "5", "--from", path, "--dry-run", "--rejects", rejects, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"kept":2,"skipped":{"invalid_phone":2,"no_phone":1,"row_too_short":0},)"
                     R"("skip":0,"batches":1,"batch_size":500})"
                     "\n");
    EXPECT_EQ(quon::testing::ReadFile(rejects), "line,reason,Phone,Name\n"
                                                "3,invalid phone,12345,\"Rao,\nSam\"\n"
                                                "6,no phone,,nobody\n"
                                                "9,invalid phone,short\n");
}

TEST_F(ContactsImportTest, RejectsFileForJSONLines) {
    const auto path = file("in.jsonl", "{\"phone\":\"+919876543210\"}\n"
                                       "\n"
                                       "{\"phone\": \"12345\", \"name\": \"Sam\"}\n"
                                       "  {\"mobile\": 919876543210}  \n");
    const auto rejects = dir.str() + "/rejects.csv";
    auto r = run({"import", "5", "--from", path, "--dry-run", "--rejects", rejects});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "Parsed 1 valid contacts (2 skipped: invalid phone, 2 written to " + rejects + ")\n");
    // For JSON lines the rejects file has a single record column. It holds the line as read, minus
    // surrounding spaces, with CSV quoting that doubles every quote.
    EXPECT_EQ(quon::testing::ReadFile(rejects),
              "line,reason,record\n"
              "3,invalid phone,\"{\"\"phone\"\": \"\"12345\"\", \"\"name\"\": \"\"Sam\"\"}\"\n"
              "4,no phone,\"{\"\"mobile\"\": 919876543210}\"\n");
}

// The second request gets 503 with Retry-After 0, and the third gets 429 with a date already past.
// Both waits come out as 0.0s, and the batch is sent again until it succeeds.
TEST_F(ContactsImportTest, RefusedBatchesAreSentAgain) {
    int calls = 0;
    server.on("POST", "/api/v1/databases/7/contacts", [&](const RecordedRequest&) {
        ++calls;
        if (calls == 2) {
            FakeResponse busy{503, R"({"error":"overloaded"})"};
            busy.headers.emplace("Retry-After", "0");
            return busy;
        }
        if (calls == 3) {
            FakeResponse slow{429, R"({"error":"slow down"})"};
            slow.headers.emplace("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"); // passed
            return slow;
        }
        return FakeResponse{200, "{}"};
    });
    auto r = run({"import", "7", "--from", csv(3, 0), "--batch-size", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each retry is logged with its try number out of at most five. Only the successful try prints
    // an Uploaded line.
    EXPECT_EQ(r.err, "Parsed 3 valid contacts (0 skipped: invalid phone)\n"
                     "Uploaded batch 1/2 (2/3 contacts)\n"
                     "Batch 2/2: api 503: overloaded; trying again in 0.0s (try 2 of 5)\n"
                     "Batch 2/2: api 429: slow down; trying again in 0.0s (try 3 of 5)\n"
                     "Uploaded batch 2/2 (3/3 contacts)\n");
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 4u);
    // Four requests in all, and the resent batch carries exactly the body of its first attempt.
    EXPECT_EQ(reqs[1].body, reqs[3].body);
}

// Seven valid contacts and one invalid row in batches of 2 make four batches (2, 2, 2, 1). The
// third request gets 500, and stored keeps only the bodies the handler accepted.
TEST_F(ContactsImportTest, AFailedUploadSaysHowToGoOn) {
    std::vector<std::string> stored;
    int calls = 0;
    server.on("POST", "/api/v1/databases/7/contacts", [&](const RecordedRequest& req) {
        if (++calls == 3) return FakeResponse{500, R"({"error":"boom"})"};
        stored.push_back(req.body);
        return FakeResponse{200, "{}"};
    });
    const auto path = csv(7, 1);
    // The resume command repeats --batch-size and --json as given and adds --skip 4, the number of
    // contacts in the two stored batches.
    auto r = run({"import", "7", "--from", path, "--batch-size", "2", "--json"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Parsed 7 valid contacts (1 skipped: invalid phone)\n"
                     "Uploaded batch 1/4 (2/7 contacts)\n"
                     "Uploaded batch 2/4 (4/7 contacts)\n"
                     "4 of 7 contacts are stored; the batch that failed may or may not be.\n"
                     "To continue after the stored ones, run:\n"
                     "  quon contacts import 7 --from " +
                         path +
                         " --batch-size 2 --json --skip 4\n"
                         "error: upload batch 3/4: api 500: boom\n");
    EXPECT_EQ(calls, 3); // a 500 is never sent again: the batch may be stored

    // The command it gave stores exactly the rest.
    r = run({"import", "7", "--from", path, "--batch-size", "2", "--json", "--skip", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // --skip counts valid contacts, not file rows. The remaining three go out as batches of 2 and
    // 1, and progress counts on from the four already stored.
    EXPECT_EQ(r.err, "Parsed 7 valid contacts (1 skipped: invalid phone)\n"
                     "Uploaded batch 1/2 (6/7 contacts)\n"
                     "Uploaded batch 2/2 (7/7 contacts)\n");
    // imported counts only this run's 3 uploads and skipped the 1 invalid row, while total is
    // still every row of the file, 8.
    EXPECT_EQ(r.out, "{\"imported\":3,\"skipped\":1,\"total\":8}\n");
    // Four batches stored, seven contacts, each once and in file order.
    ASSERT_EQ(stored.size(), 4u);
    // Flattening the stored bodies must give the seven generated phones exactly once each and in
    // row order, so the resume neither repeats nor loses a contact.
    std::vector<std::string> phones;
    for (const auto& body : stored)
        for (const auto& contact : nlohmann::json::parse(body))
            phones.push_back(contact["phone"].get<std::string>());
    std::vector<std::string> want;
    for (int i = 0; i < 7; ++i)
        want.push_back("+9198" + std::to_string(10000000 + i));
    EXPECT_EQ(phones, want);

    // Skipping more than the valid contacts is refused, and the error counts only the 7 valid
    // ones, not the invalid row.
    r = run({"import", "7", "--from", path, "--skip", "8"});
    EXPECT_EQ(r.err.substr(r.err.find("error:")),
              "error: --skip 8 is more than the 7 valid contacts in the file\n");
}

// A cancellable context is handed to the run. The handler cancels it while serving the second
// batch and sleeps 300 ms before answering, so the cancellation arrives while that request still
// awaits its reply.
TEST_F(ContactsImportTest, CtrlCDuringAnUploadSaysWhatMayBeStored) {
    const Context ctx = Context::background().with_cancel();
    int calls = 0;
    server.on("POST", "/api/v1/databases/7/contacts", [&](const RecordedRequest&) {
        if (++calls == 2) {
            // The batch reached the server; the user gives up waiting.
            ctx.cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return FakeResponse{200, "{}"};
    });
    const auto path = csv(5, 0);
    // env.run is called directly, with --host pointing at the fake server, because the context has
    // to reach the command.
    auto r = env.run(
        {"--host", server.url(), "contacts", "import", "7", "--from", path, "--batch-size", "2"},
        ctx);
    // An interrupted upload reports the same resume text as a server failure, with --skip 2
    // because the interrupted batch's fate is unknown. Stderr ends with the cancellation error.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(r.err.find("2 of 5 contacts are stored; the batch that failed may or may not be.\n"
                         "To continue after the stored ones, run:\n"
                         "  quon contacts import 7 --from " +
                         path +
                         " --batch-size 2 --skip 2\n"
                         "error: upload batch 2/3: "),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("context canceled\n")) << r.err;
}

} // namespace
} // namespace quon::cmd::contacts

namespace quon::cmd::contacts {
namespace {

// The backend's export of what was uploaded: each contact with the members
// the backend adds.
std::string exportAnswer(const std::string& upload) {
    // ordered_json keeps insertion order, so each exported row has id, database_id, phone, the
    // optional name, is_valid, timezone, the optional attributes and created_at, in that order.
    // ids count up from 1.
    auto contacts = nlohmann::ordered_json::parse(upload);
    auto data = nlohmann::ordered_json::array();
    int id = 0;
    for (auto& c : contacts) {
        nlohmann::ordered_json row = {{"id", ++id}, {"database_id", 5}, {"phone", c["phone"]}};
        if (c.contains("name")) row["name"] = c["name"];
        row["is_valid"] = true;
        row["timezone"] = "Asia/Kolkata";
        if (c.contains("attributes")) row["attributes"] = c["attributes"];
        row["created_at"] = "2024-05-01T12:30:00Z";
        data.push_back(row);
    }
    // Wrapped the way the export endpoint answers: success plus the data array.
    return nlohmann::ordered_json{{"success", true}, {"data", data}}.dump();
}

// Round trip: JSON lines whose extra members hold commas, colons, trailing spaces, arrays, nested
// objects, large numbers, booleans, null, quotes and an empty string are imported, exported to CSV
// and imported again. The second upload must equal the first byte for byte, so the members the
// backend adds must not come back.
TEST_F(ContactsImportTest, AnExportImportsBackAsItWasUploaded) {
    std::vector<std::string> uploads;
    server.on("POST", "/api/v1/databases/5/contacts", [&](const RecordedRequest& req) {
        uploads.push_back(req.body);
        return FakeResponse{200, "{}"};
    });
    server.on("GET", "/api/v1/databases/5/export", [&](const RecordedRequest&) {
        // The export always describes the first upload, whatever has been uploaded since.
        return FakeResponse{200, exportAnswer(uploads.front())};
    });
    const auto source =
        file("crm.jsonl", R"({"phone":"+919876543210","name":"Asha","city":"Pune, MH",)"
                          R"("note":"plan: gold  ","tags":["a","b c"],"meta":{"z":1,"a":"x:y"},)"
                          R"("score":1234567,"vip":true,"ratio":0.5,"none":null})"
                          "\n"
                          R"({"phone":"+14155552671","quote":"say \"hi\"","empty":""})"
                          "\n");
    ASSERT_EQ(run({"import", "5", "--from", source}).exit_code, 0);
    const auto exported = dir.str() + "/export.csv";
    auto r = run({"export", "5", "-o", exported});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"import", "5", "--from", exported});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1], uploads[0]);
}

} // namespace
} // namespace quon::cmd::contacts

namespace quon::cmd::contacts {
namespace {

// Size limits apply to the raw text, and each error names the file line where the offending record
// starts.
TEST_F(ContactsImportTest, HugeFieldsAndRecordsAreRefusedWithTheirLine) {
    // Exactly 1 MiB: 1 << 20 = 1,048,576 bytes.
    const std::string mib(1 << 20, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"phone,note\n+14155552671," + mib + "\n+14155552672,\"" + mib + "y\"\n",
         "line 3: a field longer than 1 MiB"},
        {"phone,a,b,c,d,e\n\n+14155552671," + mib + "," + mib + "," + mib + "," + mib + ",x\n",
         "line 3: a record longer than 4 MiB"},
        {"phone" + mib + mib + "\n+14155552671\n", "line 1: a field longer than 1 MiB"},
    };
    int n = 0;
    for (const auto& [text, want] : cases) {
        const auto path = file("big" + std::to_string(++n) + ".csv", text);
        auto r = run({"import", "5", "--from", path, "--dry-run"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: parse " + path + ": " + want + "\n");
    }
}

} // namespace
} // namespace quon::cmd::contacts
