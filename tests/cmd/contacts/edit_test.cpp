// create, update and delete against a fake backend.
#include <gtest/gtest.h>

#include "cmd/contacts/contacts_fixture.hpp"

namespace quon::cmd::contacts {
namespace {

using quon::testing::FakeResponse;

class ContactsEditTest : public ContactsFixture {};

// Body members come out in key order, and a --field with the same key as a flag replaces the
// flag's value. A field is split at its first '=' only, so "name=Samuel=S" gives name "Samuel=S",
// and the comma in "vip,gold" stays inside the value.
TEST_F(ContactsEditTest, CreateSendsSortedFieldsThatOverrideFlags) {
    server.on("POST", "/api/v1/databases/290/contacts/single",
              FakeResponse{201, R"({"success":true,"data":{"id":9}})"});
    auto r = run({"create", "290", "--phone", "+14155552671", "--name", "Sam", "--field",
                  "tag=vip,gold", "--field", "name=Samuel=S"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ contact created\n");
    EXPECT_EQ(server.requests()[0].body,
              R"({"name":"Samuel=S","phone":"+14155552671","tag":"vip,gold"})");

    // The second run hits the same route. With --json, the server's answer is printed re-indented
    // with two spaces and sorted keys instead of the check-mark line.
    r = run({"create", "290", "--phone", "+1", "--json"});
    EXPECT_EQ(r.out, "{\n  \"data\": {\n    \"id\": 9\n  },\n  \"success\": true\n}\n");
}

TEST_F(ContactsEditTest, CreateAndUpdateRefuseBadInputBeforeSending) {
    // Each expected message below therefore proves its check ran before the configuration was
    // read; a check after loading would end in a different error.
    env.write_config("host: [unclosed\n"); // any load of the configuration would fail
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"create", "0", "--phone", "+1"}, "db id must be a positive integer, got \"0\""},
        {{"create", "x1", "--phone", "+1"}, "db id must be a positive integer, got \"x1\""},
        {{"create", "5"}, "required flag(s) \"phone\" not set"},
        {{"create", "5", "--phone", ""}, "--phone is required"},
        {{"update", "--name", "x", "--", "-2"},
         "contact id must be a positive integer, got \"-2\""},
        {{"update", "5"}, "nothing to update; provide --phone, --name, or --field KEY=VAL"},
        {{"update", "5", "--field", "=x"}, "--field \"=x\": expected KEY=VAL"},
        {{"update", "5", "--field", "novalue"}, "--field \"novalue\": expected KEY=VAL"},
        {{"delete", "abc"}, "contact id must be a positive integer, got \"abc\""},
    };
    // Every case must exit with 1 and print a single "error: " line. In the update case, "--" lets
    // "-2" reach the id check as an argument rather than being parsed as a flag.
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: " + c.err + "\n") << ::testing::PrintToString(c.args);
    }
}

// Only the flags given appear in the PUT body, sorted, with --field members merged beside phone;
// name is absent, not null.
TEST_F(ContactsEditTest, UpdatePutsOnlyWhatIsGiven) {
    server.on("PUT", "/api/v1/contacts/77", FakeResponse{200, R"({"success":true})"});
    auto r = run({"update", "77", "--field", "plan=gold", "--phone", "+447400123456"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ contact #77 updated\n");
    EXPECT_EQ(server.requests()[0].body, R"({"phone":"+447400123456","plan":"gold"})");
}

// Create and update prefix the API error with the action and show the server's error member.
// Delete against a plain-text 500 shows the status text and the raw body instead.
TEST_F(ContactsEditTest, ErrorsOfWritesAreWrapped) {
    server.on("POST", "/api/v1/databases/1/contacts/single",
              FakeResponse{400, R"({"error":"invalid phone"})"});
    server.on("PUT", "/api/v1/contacts/2", FakeResponse{404, R"({"error":"contact not found"})"});
    server.on("DELETE", "/api/v1/contacts/3", FakeResponse{500, "oops\n", "text/plain"});
    EXPECT_EQ(run({"create", "1", "--phone", "x"}).err,
              "error: create contact: api 400: invalid phone\n");
    EXPECT_EQ(run({"update", "2", "--name", "x"}).err,
              "error: update contact: api 404: contact not found\n");
    EXPECT_EQ(run({"delete", "3", "-y"}).err,
              "error: delete: api 500 Internal Server Error: oops\n");
}

// Without -y, delete prompts, and when stdin is not a terminal it refuses outright without sending
// anything.
TEST_F(ContactsEditTest, DeleteAsksFirst) {
    server.on("DELETE", "/api/v1/contacts/5",
              FakeResponse{200, R"({"success":true,"data":{"id":5,"deleted":true}})"});
    auto r = run({"delete", "5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");
    EXPECT_TRUE(server.requests().empty());

    // With terminal-like input holding "n", the prompt and "Aborted." go to stderr, the exit
    // status is 0 and no request is made.
    env.set_stdin("n\n", true);
    r = run({"delete", "5"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Delete contact #5? [y/N]: Aborted.\n");
    EXPECT_TRUE(server.requests().empty());

    // "yes" is accepted as a confirmation, not only "y".
    env.set_stdin("yes\n", true);
    r = run({"delete", "5"});
    EXPECT_EQ(r.out, "✓ contact #5 deleted\n");

    r = run({"delete", "5", "-y", "--json"});
    EXPECT_EQ(r.out, "{\n  \"data\": {\n    \"deleted\": true,\n    \"id\": 5\n  },\n"
                     "  \"success\": true\n}\n");
    // Only the two confirmed deletes reached the server; the refused and aborted runs sent
    // nothing.
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace quon::cmd::contacts
