/*
 * Checks contact import and export end to end. Source files in CSV, JSON and JSON Lines are
 * written to a per-test temporary directory, imported into seeded databases with quon, and
 * exported back to CSV; the test then compares the exported phone, name and attributes cells with
 * what went in. readCSV parses an export with the project's CSV reader, contactCells picks three
 * columns by their header names, and exportedContacts combines one export with both. The fixture
 * signs in before each test, and some tests use the sandbox's fault injection to check a cut-off
 * export, a retried busy response and the resume command printed after a failed batch.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/csv.hpp"
#include "e2e/e2e_env.hpp"
#include "support/files.hpp"

namespace quon::e2e {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Parses the whole text with the file dialect and copies each record's string_view fields into
// strings, so the rows own their text. A parse error is reported as a test failure, but the rows
// read so far are still returned.
Rows readCSV(const std::string& text) {
    Rows rows;
    csv::Reader reader(csv::Dialect::file);
    const csv::RecordFn keep = [&](std::span<const std::string_view> r) -> Status {
        rows.emplace_back(r.begin(), r.end());
        return {};
    };
    EXPECT_TRUE(reader.feed(text, keep).has_value());
    // finish follows feed so that any record still held at the end of the text is delivered.
    EXPECT_TRUE(reader.finish(keep).has_value());
    return rows;
}

// The phone, name and attributes cells of an export, by column name.
Rows contactCells(const Rows& exported) {
    const auto& header = exported.at(0);
    std::vector<std::size_t> cols;
    for (const char* name : {"phone", "name", "attributes"})
        cols.push_back(std::find(header.begin(), header.end(), name) - header.begin());
    Rows out;
    for (std::size_t i = 1; i < exported.size(); ++i) {
        auto& row = out.emplace_back();
        for (auto c : cols)
            row.push_back(c < exported[i].size() ? exported[i][c] : "");
    }
    return out;
}

class ContactsE2E : public ::testing::Test {
  protected:
    void SetUp() override { env.login(); }
    // Writes content to name inside the fixture's temporary directory and returns the full path.
    std::string file(const std::string& name, const std::string& content) {
        const auto path = dir.str() + "/" + name;
        quon::testing::WriteFile(path, content);
        return path;
    }
    E2EEnv env;
    quon::testing::TempDir dir;
};

TEST_F(ContactsE2E, ImportedContactsComeBackInTheExport) {
    // Row one has a padded name and a quoted note with doubled quotes and a line break inside it.
    // Row two has a number without +, which is skipped as an invalid phone. Row three has an empty
    // name. City and Notes come back as lowercase attribute keys.
    const auto csv =
        file("people.csv", "Phone,Full_Name,City,Notes\n"
                           "+919876543210, Asha Rao ,Pune,\"likes \"\"early\"\" calls,\n"
                           "prefers SMS\"\n"
                           "9876543210,National,Delhi,\n"
                           "+14155552671,,\"San Francisco\",\n");
    // mobile is read as the phone, the extra fields keep their JSON types in the attributes, and
    // +1234 is rejected as too short.
    const auto json = file("people.json", R"([
        {"mobile": "+447400123456", "name": "Priya", "score": 1234567, "tags": ["a", "b"]},
        {"phone": "+1234", "name": "Too short"}
    ])");
    // msisdn and customer_name are read as phone and name, and the blank line between the records
    // does not count as a contact.
    const auto jsonl =
        file("people.jsonl", "{\"msisdn\":\"+4915112345678\",\"vip\":true}\n\n"
                             "{\"phone\":\"+33612345678\",\"customer_name\":\"Claire\"}\n");

    // --batch-size 1 forces one upload per valid contact, so two batches are reported.
    auto r = env.quon({"contacts", "import", "292", "--from", csv, "--batch-size", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "Parsed 2 valid contacts (1 skipped: invalid phone)\n"
                     "Uploaded batch 1/2 (1/2 contacts)\n"
                     "Uploaded batch 2/2 (2/2 contacts)\n");
    EXPECT_EQ(r.out, "✓ Imported 2 contacts (1 skipped)\n");
    r = env.quon({"contacts", "import", "292", "--file", json, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // With --json the summary is a single JSON line, and its total counts both the imported and
    // the skipped record.
    EXPECT_EQ(r.out, "{\"imported\":1,\"skipped\":1,\"total\":2}\n");
    r = env.quon({"contacts", "import", "292", "--from", jsonl});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const auto out = dir.str() + "/export.csv";
    r = env.quon({"contacts", "export", "292", "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Five contacts means two from the CSV, one from the JSON and two from the JSON Lines file, so
    // database 292 held no other contacts.
    EXPECT_EQ(r.err, "✓ Exported 5 contacts to " + out + "\n");
    auto exported = readCSV(quon::testing::ReadFile(out));
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(std::vector<std::string>(exported[0].begin(), exported[0].begin() + 4),
              (std::vector<std::string>{"id", "database_id", "phone", "name"}));
    // Attributes come back as compact JSON, and a contact without extra fields gets {}.
    EXPECT_EQ(contactCells(exported),
              (Rows{
                  {"+919876543210", "Asha Rao",
                   R"({"city":"Pune","notes":"likes \"early\" calls,\nprefers SMS"})"},
                  {"+14155552671", "", R"({"city":"San Francisco"})"},
                  {"+447400123456", "Priya", R"({"score":1234567,"tags":["a","b"]})"},
                  {"+4915112345678", "", R"({"vip":true})"},
                  {"+33612345678", "Claire", "{}"},
              }));

    // The same bytes through standard output.
    r = env.quon({"contacts", "export", "292", "-o", "-"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // -o - writes the same bytes to standard output, while the summary stays on standard error.
    EXPECT_EQ(r.out, quon::testing::ReadFile(out));
    EXPECT_EQ(r.err, "✓ Exported 5 contacts to stdout\n");
}

TEST_F(ContactsE2E, BrowseWhatWasSeeded) {
    auto r = env.quon({"contacts", "databases", "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // -q lists only database IDs.
    EXPECT_EQ(r.out, "290\n291\n292\n");
    r = env.quon({"contacts", "search", "290", "asha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The lowercase query finds Asha Rao, and the phone is shown with spaces between groups of
    // digits.
    EXPECT_NE(r.out.find("+91 98765 43210  Asha Rao"), std::string::npos) << r.out;
    r = env.quon({"contacts", "view", "1", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["data"]["attributes"]["city"], "Pune");
}

TEST_F(ContactsE2E, DefaultFileNameAndAFailedExport) {
    // Without -o the file goes to the current directory, so the test moves there and moves back
    // before any assertion could return early.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto r = env.quon({"contacts", "export", "290"});
    std::filesystem::current_path(previous);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "✓ Exported 5 contacts to q3-leads--north.csv\n");
    // Six rows means the header plus five contacts.
    EXPECT_EQ(readCSV(quon::testing::ReadFile(dir.str() + "/q3-leads--north.csv")).size(), 6u);

    const auto kept = file("kept.csv", "an earlier export\n");
    // The sandbox cuts the export response after 100 bytes; the check below shows that a failed
    // export leaves the existing file untouched.
    env.call("POST", "/__sandbox/faults",
             R"({"path":"/api/v1/databases/290/export","cut_after_bytes":100})");
    r = env.quon({"contacts", "export", "290", "-o", kept});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(quon::testing::ReadFile(kept), "an earlier export\n");
}

// The contacts of a database as its export has them: phone, name and
// attributes of each, in upload order.
Rows exportedContacts(E2EEnv& env, const std::string& db, const std::string& path) {
    auto r = env.quon({"contacts", "export", db, "-o", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return contactCells(readCSV(quon::testing::ReadFile(path)));
}

TEST_F(ContactsE2E, AnExportImportsBackWithoutLoss) {
    // Values with commas, colons, escaped quotes, arrays and a nested object check that the
    // attributes survive a CSV round trip.
    const auto source =
        file("crm.jsonl", R"({"phone":"+919876543210","name":"Asha","city":"Pune, MH",)"
                          R"("note":"plan: gold","tags":["a","b c"],"meta":{"z":1,"a":"x:y"}})"
                          "\n"
                          R"({"phone":"+14155552671","quote":"say \"hi\"","score":1234567})"
                          "\n");
    auto r = env.quon({"contacts", "import", "292", "--from", source});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto first = exportedContacts(env, "292", dir.str() + "/first.csv");
    ASSERT_EQ(first.size(), 2u);

    // Database 291 already holds contacts, so only the rows after the earlier count are compared;
    // this relies on the export keeping upload order.
    const auto before = exportedContacts(env, "291", dir.str() + "/before.csv").size();
    // The export CSV itself is the import input, id and database_id columns included.
    r = env.quon({"contacts", "import", "291", "--from", dir.str() + "/first.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto again = exportedContacts(env, "291", dir.str() + "/again.csv");
    ASSERT_EQ(again.size(), before + 2);
    EXPECT_EQ(Rows(again.begin() + static_cast<long>(before), again.end()), first);
}

TEST_F(ContactsE2E, AnUploadSurvivesABusyServerAndResumesAfterAFailure) {
    std::string csv = "phone,name\n";
    // Builds five distinct phones; for example, i = 0 gives +919810000000.
    for (int i = 0; i < 5; ++i)
        csv += "+9198" + std::to_string(10000000 + i) + ",C" + std::to_string(i) + "\n";
    const auto path = file("five.csv", csv);

    // The first batch POST answers 503 once, and the import still stores all five contacts while
    // reporting the busy answer for batch 1 of 3.
    env.call("POST", "/__sandbox/faults",
             R"({"path":"/api/v1/databases/292/contacts","method":"POST","status":503,"times":1})");
    auto r = env.quon({"contacts", "import", "292", "--from", path, "--batch-size", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Batch 1/3: api 503"), std::string::npos) << r.err;
    EXPECT_EQ(exportedContacts(env, "292", dir.str() + "/a.csv").size(), 5u);

    // Two faults: the first POST is only delayed and succeeds, and the second fails with 500, so
    // two contacts are stored before the failure.
    env.call(
        "POST", "/__sandbox/faults",
        R"([{"path":"/api/v1/databases/292/contacts","method":"POST","delay_ms":1,"times":1},)"
        R"({"path":"/api/v1/databases/292/contacts","method":"POST","status":500,"times":1}])");
    r = env.quon({"contacts", "import", "292", "--from", path, "--batch-size", "2"});
    EXPECT_EQ(r.exit_code, 1);
    // The suggested command keeps the original path and batch size and skips the two stored
    // contacts.
    const std::string resume =
        "quon contacts import 292 --from " + path + " --batch-size 2 --skip 2";
    EXPECT_NE(r.err.find("2 of 5 contacts are stored; the batch that failed may or may not be.\n"
                         "To continue after the stored ones, run:\n  " +
                         resume + "\n"),
              std::string::npos)
        << r.err;
    r = env.quon({"contacts", "import", "292", "--from", path, "--batch-size", "2", "--skip", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Ten means five from the first import, two before the failure and three from the resumed run,
    // so the failed batch was not stored.
    EXPECT_EQ(exportedContacts(env, "292", dir.str() + "/b.csv").size(), 10u);
}

} // namespace
} // namespace quon::e2e
