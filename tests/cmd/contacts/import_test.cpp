// The import command: steps, batching and errors against a fake backend.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "cmd/contacts/contacts_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::contacts {
namespace {

using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;
using quon::testing::TempDir;

class ContactsImportTest : public ContactsFixture {
  protected:
    TempDir dir;
    int files = 0;
    std::string file(const std::string& name, const std::string& content) {
        return dir.file(name, content, std::filesystem::perms::owner_read);
    }
    // A CSV of `valid` good phones and `invalid` bad ones, in that order.
    std::string csv(int valid, int invalid) {
        std::string text = "phone,name\n";
        for (int i = 0; i < valid; ++i)
            text += "+9198" + std::to_string(10000000 + i) + ",C" + std::to_string(i) + "\n";
        for (int i = 0; i < invalid; ++i)
            text += "555-" + std::to_string(i) + ",bad\n";
        return file("c" + std::to_string(++files) + ".csv", text);
    }
};

std::size_t contactsIn(const RecordedRequest& req) {
    return nlohmann::json::parse(req.body).size();
}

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
    EXPECT_EQ(reqs[2].body, R"([{"name":"C1000","phone":"+919810001000"}])");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(reqs[0].body.starts_with(R"([{"name":"C0","phone":"+919810000000"},{"name":"C1")"));

    r = run({"import", "42", "--file", path, "--from", path, "--batch-size", "1000", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"imported\":1001,\"skipped\":2,\"total\":1003}\n");
}

TEST_F(ContactsImportTest, DryRunNeedsNoServer) {
    env.write_config("host: [unclosed\n");
    auto r = run({"import", "42", "--from", csv(0, 3), "--dry-run", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Parsed 0 valid contacts (3 skipped: invalid phone)\n");
}

TEST_F(ContactsImportTest, AFailingBatchIsNamedAndEarlierOnesStay) {
    int calls = 0;
    server.on("POST", "/api/v1/databases/7/contacts", [&](const RecordedRequest&) {
        if (++calls == 2) return FakeResponse{503, R"({"error":"overloaded"})"};
        return FakeResponse{200, "{}"};
    });
    auto r = run({"import", "7", "--from", csv(5, 0), "--batch-size", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Parsed 5 valid contacts (0 skipped: invalid phone)\n"
                     "Uploaded batch 1/3 (2/5 contacts)\n"
                     "error: upload batch 2/3: api 503: overloaded\n");
    EXPECT_EQ(calls, 2);
}

TEST_F(ContactsImportTest, AnswerThatIsNotJSONFailsTheBatch) {
    server.on("POST", "/api/v1/databases/7/contacts", FakeResponse{200, "<html>", "text/html"});
    auto r = run({"import", "7", "--from", csv(1, 0)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.find("error: upload batch 1/1: apiclient: decode response: invalid JSON") !=
                std::string::npos)
        << r.err;
}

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
        EXPECT_TRUE(r.err.ends_with("error: " + c.err + "\n"))
            << ::testing::PrintToString(c.args) << "\n"
            << r.err;
    }
    EXPECT_TRUE(server.requests().empty());
}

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
