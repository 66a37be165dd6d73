/*
 * Tests the sms command group against a signed-in fake server. It covers the campaign, clicks and
 * call history commands with their request paths, validation of campaign ids and argument counts,
 * and how API errors are worded. It also covers sms send with its request body, confirmation
 * prompt and refusals. Each case runs quon() and checks the exit code, the exact output and, where
 * it matters, the recorded requests.
 */
#include <gtest/gtest.h>

#include "support/signed_in.hpp"

namespace quon::cmd::sms {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;
using quon::testing::Listed;

using SMSTest = quon::testing::SignedInTest;

// Plain output lists each item's fields by key, with the escape character shown as ^[. A blank
// --jq expression prints the whole response, and -J prints JSON. +12 is taken as campaign 12, the
// only route registered for clicks.
TEST_F(SMSTest, HistoryCommandsRenderTheirPaths) {
    server.on("GET", "/api/v1/campaigns/12/sms",
              FakeResponse{200, R"({"data":[{"to":"+1555","body":"hi\u001b[2J"}]})"});
    server.on("GET", "/api/v1/campaigns/12/clicks", FakeResponse{200, R"({"data":[],"total":0})"});
    server.on("GET", "/api/v1/calls/abc/sms", FakeResponse{200, R"({"data":null})"});

    auto r = quon({"sms", "campaign", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "data: (1 items)\n  [0]\n" + Listed("    body", "hi^[[2J") +
                         Listed("    to", "+1555"));

    r = quon({"sms", "clicks", "+12", "--jq", " "});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"data\": [],\n  \"total\": 0\n}\n");

    r = quon({"sms", "call", "abc", "-J"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"data\": null\n}\n");
}

TEST_F(SMSTest, CampaignIdsMustBePositive) {
    for (const char* cmd : {"campaign", "clicks"}) {
        // -- keeps -4 from being read as a flag. Zero, signs, hex, fractions, a leading blank and
        // a value too big for a 64-bit integer are all refused with the same message.
        for (const char* id : {"0", "-4", "abc", "0x10", "1.5", " 3", "99999999999999999999"}) {
            auto r = quon({"sms", cmd, "--", id});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, ErrLine("campaign id must be positive integer")) << cmd << " " << id;
        }
        auto r = quon({"sms", cmd});
        EXPECT_EQ(r.err, ErrLine("accepts 1 arg(s), received 0"));
    }
    // call accepts a text id such as abc, so only its argument count is checked here.
    auto r = quon({"sms", "call", "1", "2"});
    EXPECT_EQ(r.err, ErrLine("accepts 1 arg(s), received 2"));
}

// Errors from history commands carry the method and path before the API message.
TEST_F(SMSTest, HistoryErrorsNameThePath) {
    server.on("GET", "/api/v1/campaigns/3/sms",
              FakeResponse{404, R"({"error":"no such campaign"})"});
    auto r = quon({"sms", "campaign", "3"});
    EXPECT_EQ(r.err, ErrLine("GET /api/v1/campaigns/3/sms: api 404: no such campaign"));
}

// The body holds only the fields given, so dropping --message drops its key.
TEST_F(SMSTest, SendBodyAndConfirmation) {
    server.on("POST", "/api/v1/operator/contacts/9/send-sms",
              FakeResponse{202, R"({"status":"queued"})"});

    auto r = quon({"sms", "send", "--contact=9", "--message=hi", "--template=promo", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ sms queued\n");
    EXPECT_EQ(server.requests().back().body, R"({"message":"hi","template":"promo"})");

    r = quon({"sms", "send", "--contact=9", "--template=promo", "-y", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().body, R"({"template":"promo"})");
    EXPECT_EQ(r.out, "{\n  \"status\": \"queued\"\n}\n");

    // An empty answer on a terminal aborts, with exit 0 and nothing sent.
    env.set_stdin("\n", true);
    r = quon({"sms", "send", "--contact=9", "--message=hi"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Send SMS to contact 9? [y/N]: Aborted.\n");

    // Input that is not a terminal cannot be prompted, so without -y the send is refused.
    env.set_stdin("y\n", false);
    r = quon({"sms", "send", "--contact=9", "--message=hi"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ErrLine("stdin is not a terminal; pass -y to skip confirmation"));
    // Only the two -y sends reached the server.
    EXPECT_EQ(server.requests().size(), 2u);
}

// An absent --contact and an empty one give different messages, and a stray positional is an
// unknown command. An API refusal is prefixed with send sms.
TEST_F(SMSTest, SendRefusals) {
    server.on("POST", "/api/v1/operator/contacts/9/send-sms",
              FakeResponse{400, R"({"error":"opted out"})"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--message=hi"}, "required flag(s) \"contact\" not set"},
        {{"--contact=", "--message=hi"}, "--contact is required"},
        {{"--contact=9"}, "provide --message or --template"},
        {{"--contact=9", "--message=hi", "x"}, "unknown command \"x\" for \"quon sms send\""},
        {{"--contact=9", "--message=hi", "-y"}, "send sms: api 400: opted out"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), {"sms", "send"});
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

} // namespace
} // namespace quon::cmd::sms
