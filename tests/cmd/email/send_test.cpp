/*
 * Tests email send, which posts a message for one contact to its send-email endpoint. It covers
 * which flags reach the JSON body, the confirmation prompt and its -y bypass, refusals of
 * incomplete or malformed commands, and a reply that is not an object. Each test runs the CLI
 * through quon against a fake server on a signed-in fixture.
 */
#include <gtest/gtest.h>

#include "support/signed_in.hpp"

namespace quon::cmd::email {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;

using SendTest = quon::testing::SignedInTest;

constexpr const char* kPath = "/api/v1/operator/contacts/12/send-email";

TEST_F(SendTest, BodyHoldsTheGivenFieldsAsTexts) {
    server.on("POST", kPath, FakeResponse{202, R"({"queued":true,"id":"m-1"})"});
    struct Case {
        std::vector<std::string> flags;
        std::string body;
    } cases[] = {
        {{"--template=7", "--subject=Hi"}, R"({"subject":"Hi","template_id":"7"})"},
        {{"--html=<b>x</b>", "--text=x"},
         R"({"body_html":"\u003cb\u003ex\u003c/b\u003e","body_text":"x"})"},
        {{"--text=only", "--subject="}, R"({"body_text":"only"})"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"email", "send", "--contact=12", "-y"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = quon(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "✓ email queued\n");
        EXPECT_EQ(server.requests().back().body, c.body);
    }
    // With --json the server's reply is printed instead, indented by two spaces with keys sorted.
    auto r = quon({"email", "send", "--contact=12", "--text=x", "-y", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"id\": \"m-1\",\n  \"queued\": true\n}\n");
}

// The contact id c 1 is kept as given in the path. n aborts with exit 0 and no request, and yes
// sends. A non-terminal stdin without -y is refused, so only one request is made in all.
TEST_F(SendTest, ConfirmationAndContactPath) {
    server.on("POST", "/api/v1/operator/contacts/c 1/send-email", FakeResponse{200, "{}"});
    env.set_stdin("n\n", true);
    auto r = quon({"email", "send", "--contact=c 1", "--text=x"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Send email to contact c 1? [y/N]: Aborted.\n");
    EXPECT_TRUE(server.requests().empty());

    env.set_stdin("yes\n", true);
    r = quon({"email", "send", "--contact=c 1", "--text=x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ email queued\n");

    env.set_stdin("", false);
    r = quon({"email", "send", "--contact=c 1", "--text=x"});
    EXPECT_EQ(r.err, ErrLine("stdin is not a terminal; pass -y to skip confirmation"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// Each case exits 1. The last case shows a 422 reported under the send email prefix with the
// server's error text.
TEST_F(SendTest, RefusesIncompleteSends) {
    server.on("POST", kPath, FakeResponse{422, R"({"error":"bad template"})"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--text=x"}, "required flag(s) \"contact\" not set"},
        {{"--contact=", "--text=x"}, "--contact is required"},
        {{"--contact=12", "--subject=Hi"}, "provide --template, --html, or --text"},
        {{"--contact=12", "--text=x", "extra"},
         "unknown command \"extra\" for \"quon email send\""},
        {{"--contact=12", "--template=9", "-y"}, "send email: api 422: bad template"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), {"email", "send"});
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

TEST_F(SendTest, AnswerThatIsNoObjectFails) {
    server.on("POST", kPath, FakeResponse{200, "[1]"});
    auto r = quon({"email", "send", "--contact=12", "--text=x", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ErrLine("send email: apiclient: decode response: json: cannot decode array "
                             "into object"));
}

} // namespace
} // namespace quon::cmd::email
