/*
 * Tests the email templates commands against a fake server. list and view render the reply as an
 * indented listing or as JSON, and create and update send only the fields given. delete asks for
 * confirmation unless -y is passed, server errors carry a prefix per command, and bad arguments
 * are refused before any request.
 */
#include <gtest/gtest.h>

#include "support/signed_in.hpp"

namespace quon::cmd::email {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;
using quon::testing::Listed;

using TemplatesTest = quon::testing::SignedInTest;

// The listing indents nested members two spaces per level. An array shows as its item count
// followed by one index line per element.
TEST_F(TemplatesTest, ListAndViewRenderTheAnswer) {
    server.on("GET", "/api/v1/email-templates",
              FakeResponse{200, R"({"data":[{"id":"t-1","name":"Welcome"}],"success":true})"});
    server.on("GET", "/api/v1/email-templates/t?1",
              FakeResponse{200, R"({"data":{"id":"t?1","subject":"Hi"}})"});

    auto r = quon({"email", "templates", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "data: (1 items)\n  [0]\n" + Listed("    id", "t-1") +
                         Listed("    name", "Welcome") + Listed("success", "true"));

    // A zero or negative --limit falls back to 50, and the limit is always sent in the query.
    for (const auto& [flag, limit] :
         {std::pair{"--limit=0", "50"}, {"--limit=-3", "50"}, {"--limit=7", "7"}}) {
        r = quon({"email", "templates", "list", flag, "--json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, std::string("limit=") + limit);
    }
    // r holds the last loop run, --limit=7 with --json, whose output is the reply pretty-printed
    // with sorted keys.
    EXPECT_EQ(r.out, "{\n  \"data\": [\n    {\n      \"id\": \"t-1\",\n      \"name\": "
                     "\"Welcome\"\n    }\n  ],\n  \"success\": true\n}\n");

    // An id stays one path segment.
    r = quon({"email", "templates", "view", "t?1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The ? in the id is sent escaped, so the server sees no query string and matches the route
    // with the literal t?1.
    EXPECT_EQ(server.requests().back().query, "");
    EXPECT_EQ(r.out, "data:\n" + Listed("  id", "t?1") + Listed("  subject", "Hi"));
}

// Empty flags are left out of the body: update with --html= sends only the subject, so an empty
// value never clears a field. Without --json a check line is printed; with it, the reply.
TEST_F(TemplatesTest, CreateAndUpdateSendOnlyGivenFields) {
    server.on("POST", "/api/v1/email-templates", FakeResponse{201, R"({"id":"t-9","ok":true})"});
    server.on("PUT", "/api/v1/email-templates/5", FakeResponse{200, R"({"updated":1})"});

    auto r = quon(
        {"email", "templates", "create", "--name=Welcome", "--subject=Hi <you>", "--text=plain"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ template created\n");
    EXPECT_EQ(server.requests().back().body,
              R"({"body_text":"plain","name":"Welcome","subject":"Hi \u003cyou\u003e"})");

    r = quon({"email", "templates", "create", "--name=a", "--subject=b", "--html=<p>", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().body,
              R"({"body_html":"\u003cp\u003e","name":"a","subject":"b"})");
    EXPECT_EQ(r.out, "{\n  \"id\": \"t-9\",\n  \"ok\": true\n}\n");

    r = quon({"email", "templates", "update", "5", "--subject=New", "--html="});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ template 5 updated\n");
    EXPECT_EQ(server.requests().back().body, R"({"subject":"New"})");

    r = quon({"email", "templates", "update", "5", "--name=n", "--text=t", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().body, R"({"body_text":"t","name":"n"})");
    EXPECT_EQ(r.out, "{\n  \"updated\": 1\n}\n");
}

// With no terminal and no -y the delete is refused with exit 1, and no aborts with exit 0. y and
// -y each send one DELETE, two in all.
TEST_F(TemplatesTest, DeleteAsksFirst) {
    server.on("DELETE", "/api/v1/email-templates/5", FakeResponse{204, ""});

    auto r = quon({"email", "templates", "delete", "5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ErrLine("stdin is not a terminal; pass -y to skip confirmation"));

    env.set_stdin("no\n", true);
    r = quon({"email", "templates", "delete", "5"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Delete email template 5? [y/N]: Aborted.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(server.requests().empty());

    env.set_stdin("y\n", true);
    r = quon({"email", "templates", "delete", "5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ template 5 deleted\n");

    r = quon({"email", "templates", "delete", "5", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().size(), 2u);
}

// One 403 answer serves all four routes. view errors are prefixed by method and path, the others
// by the subcommand name.
TEST_F(TemplatesTest, ServerErrorsCarryTheCommandsPrefix) {
    FakeResponse denied{403, R"({"error":"forbidden"})"};
    server.on("GET", "/api/v1/email-templates/x", denied);
    server.on("POST", "/api/v1/email-templates", denied);
    server.on("PUT", "/api/v1/email-templates/x", denied);
    server.on("DELETE", "/api/v1/email-templates/x", denied);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"view", "x"}, "GET /api/v1/email-templates/x: api 403: forbidden"},
        {{"create", "--name=a", "--subject=b"}, "create: api 403: forbidden"},
        {{"update", "x", "--name=a"}, "update: api 403: forbidden"},
        {{"delete", "x", "-y"}, "delete: api 403: forbidden"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), {"email", "templates"});
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

// Each case is refused with exit 1 before any request. The cases cover missing required flags, an
// empty name or subject, extra positional arguments, an update with no non-empty field, and the
// wrong number of ids.
TEST_F(TemplatesTest, BadInputIsRefusedWithoutARequest) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"create"}, "required flag(s) \"name\", \"subject\" not set"},
        {{"create", "--name=a", "--subject="}, "--name and --subject are required"},
        {{"create", "--name=a", "--subject=b", "extra"},
         "unknown command \"extra\" for \"quon email templates create\""},
        {{"list", "extra"}, "unknown command \"extra\" for \"quon email templates list\""},
        {{"update", "5"}, "nothing to update"},
        {{"update", "5", "--name="}, "nothing to update"},
        {{"update"}, "accepts 1 arg(s), received 0"},
        {{"view", "1", "2"}, "accepts 1 arg(s), received 2"},
        {{"delete"}, "accepts 1 arg(s), received 0"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), {"email", "templates"});
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.err;
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
    // "nothing to update" comes before the configuration is read.
    env.write_config("host: [unclosed");
    auto r = env.run({"email", "templates", "update", "5"});
    EXPECT_EQ(r.err, ErrLine("nothing to update"));
}

} // namespace
} // namespace quon::cmd::email
