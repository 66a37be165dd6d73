/*
 * Tests the read-only webhook commands `list`, `view`, `url` and `logs` against the fake server.
 * It covers the query each sends; the table, sheet, quiet and JSON outputs; and the trigger URL
 * built from the configured host. It also covers the messages for missing campaigns, bad bodies
 * and API errors, and the checks on ids and argument counts. Routes that answer with a mutable
 * `body` through a lambda let one test change the reply between runs.
 */
#include <gtest/gtest.h>

#include "support/signed_in.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::webhook {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;

using WebhookTest = quon::testing::SignedInTest;

// Two campaigns. #11 has a 40-byte name with a three-byte dash, no webhook_url and an unknown
// "extra" field. #7 has an ESC in its name, a webhook_url, and only total_calls among the counts.
constexpr const char* kCampaigns = R"({"success":true,"data":{"total":2,"campaigns":[
  {"id":11,"name":"Payment Reminder — March and April too","type":"transactional",
   "status":"active","total_calls":1200,"answered_calls":900,"failed_calls":30,"extra":1},
  {"id":7,"name":"Signup\u001b[31m","type":"transactional","status":"paused",
   "webhook_url":"https://sms.example/hook","total_calls":0}]}})";

TEST_F(WebhookTest, ListTable) {
    server.on("GET", "/api/v1/campaigns", FakeResponse{200, kCampaigns});
    auto r = quon({"webhook", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The query sent when no flags are given.
    EXPECT_EQ(server.requests().back().query, "type=transactional&limit=50&offset=0");
    auto url = [&](int id) {
        std::string u =
            server.url() + "/api/v1/webhooks/campaign/" + std::to_string(id) + "/trigger";
        EXPECT_GT(u.size(), 50u);
        // The same cut TruncateMid makes for an ASCII URL over 50 bytes: 23 bytes, "...", the last
        // 24.
        return u.substr(0, 23) + "..." + u.substr(u.size() - 24);
    };
    // The 40-byte name keeps its first 31 bytes, "—" (three bytes) among them.
    const std::string name = "Payment Reminder — March and …";
    // Widths count characters, not bytes. NAME is 30 wide ("NAME" plus 26), which the 30-character
    // cut name fills, and "Signup^[[31m" (12) gets 18 spaces. The ESC shows as "^[", so its colour
    // code stays inert. The last column is padded too, giving "0   " under SENT.
    EXPECT_EQ(r.out, fmt::format("ID  NAME{:26}  TYPE{:9}  URL{:47}  STATUS  SENT\n"
                                 "11  {}  transactional  {}  active  1200\n"
                                 "7   Signup^[[31m{:18}  transactional  {}  paused  0   \n",
                                 "", "", "", name, url(11), "", url(7)));
}

TEST_F(WebhookTest, ListJSONQuietAndEmpty) {
    std::string body = kCampaigns;
    // The lambda reads `body` by reference, so reassigning it below changes the next replies.
    server.on("GET", "/api/v1/campaigns", [&body](const auto&) { return FakeResponse{200, body}; });
    auto r = quon({"webhook", "list", "--json", "--limit=500", "--offset=-1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // list passes --limit and --offset through as given, even 500 and -1.
    EXPECT_EQ(server.requests().back().query, "type=transactional&limit=500&offset=-1");
    const std::string url7 = server.url() + "/api/v1/webhooks/campaign/7/trigger";
    EXPECT_NE(r.out.find("  {\n    \"id\": 7,\n    \"name\": \"Signup\\u001b[31m\",\n"
                         "    \"type\": \"transactional\",\n    \"status\": \"paused\",\n"
                         "    \"webhook_url\": \"https://sms.example/hook\",\n"
                         "    \"total_calls\": 0,\n    \"answered_calls\": 0,\n"
                         "    \"failed_calls\": 0,\n    \"trigger_url\": \"" +
                         url7 + "\"\n  }\n]\n"),
              std::string::npos)
        << r.out;
    // Fields outside the known set, such as "extra", are dropped.
    EXPECT_EQ(r.out.find("extra"), std::string::npos);
    // #11 has no webhook_url, and no empty key is written for it.
    EXPECT_EQ(r.out.find("\"webhook_url\": \"\""), std::string::npos);

    r = quon({"webhook", "list", "-q"});
    // -q prints only the trigger URLs, one per line, in the server's order.
    EXPECT_EQ(r.out, server.url() + "/api/v1/webhooks/campaign/11/trigger\n" + url7 + "\n");

    // With no campaigns, -q prints nothing, --json prints an empty array, and the table prints a
    // message, all with exit 0.
    body = R"({"success":true,"data":{"campaigns":[],"total":0}})";
    r = quon({"webhook", "list", "-q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    r = quon({"webhook", "list", "--json"});
    EXPECT_EQ(r.out, "[]\n");
    r = quon({"webhook", "list"});
    EXPECT_EQ(r.out, "No webhook campaigns found.\n");

    body = "not json";
    r = quon({"webhook", "list"});
    // A body that is not JSON fails with the client's decode error after "list campaigns: ".
    EXPECT_TRUE(r.err.starts_with("error: list campaigns: apiclient: decode response: ")) << r.err;
}

// `view` prints a labelled sheet. The trigger URL is built from the host, and webhook_url only
// gets its own legacy line.
TEST_F(WebhookTest, ViewSheetAndJSON) {
    server.on("GET", "/api/v1/campaigns/7", FakeResponse{200, R"({"success":true,"data":{
        "id":7,"name":"Signup","type":"transactional","status":"paused",
        "webhook_url":"https://sms.example/hook","total_calls":5,"answered_calls":3,"failed_calls":1}})"});
    const std::string url = server.url() + "/api/v1/webhooks/campaign/7/trigger";
    auto r = quon({"webhook", "view", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Campaign: Signup (#7)\n"
                     "  type:    transactional\n"
                     "  status:  paused\n"
                     "  trigger: " +
                         url +
                         "\n"
                         "  calls:   5 total / 3 answered / 1 failed\n"
                         "  sms webhook (legacy field): https://sms.example/hook\n");

    env.set_stdout_tty(true, 80);
    r = quon({"webhook", "view", "7"});
    // On a terminal the labels are bold and the trigger URL cyan.
    EXPECT_TRUE(r.out.starts_with("\x1b[1mCampaign:\x1b[0m Signup (#7)\n")) << r.out;
    EXPECT_NE(r.out.find("  \x1b[1mtrigger:\x1b[0m \x1b[36m" + url + "\x1b[0m\n"),
              std::string::npos);

    r = quon({"webhook", "view", "7", "--json"});
    // JSON adds trigger_url after the counts.
    EXPECT_TRUE(r.out.ends_with("\"failed_calls\": 1,\n  \"trigger_url\": \"" + url + "\"\n}\n"))
        << r.out;
}

// Three ways a campaign can be missing. Success false with null data gives "campaign N not found",
// success false with an error gives that error text, and an HTTP error gives "api STATUS: error".
// Each exits 1 with nothing on stdout, and `url --verify` goes through the same lookup.
TEST_F(WebhookTest, MissingCampaigns) {
    server.on("GET", "/api/v1/campaigns/8", FakeResponse{200, R"({"success":false,"data":null})"});
    server.on("GET", "/api/v1/campaigns/9",
              FakeResponse{200, R"({"success":false,"error":"campaign is archived"})"});
    server.on("GET", "/api/v1/campaigns/10", FakeResponse{404, R"({"error":"not found"})"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"view", "8"}, "campaign 8 not found"},
        {{"url", "9", "--verify"}, "campaign is archived"},
        {{"view", "10"}, "api 404: not found"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "webhook");
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

// `url` builds the URL from the host alone; only --verify fetches the campaign.
TEST_F(WebhookTest, URLNeedsNoRequestUnlessVerified) {
    server.on("GET", "/api/v1/campaigns/42", FakeResponse{200, R"({"data":{"id":42}})"});
    auto r = quon({"webhook", "url", "42"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, server.url() + "/api/v1/webhooks/campaign/42/trigger\n");
    EXPECT_TRUE(server.requests().empty());

    r = quon({"webhook", "url", "42", "--verify"});
    EXPECT_EQ(r.out, server.url() + "/api/v1/webhooks/campaign/42/trigger\n");
    // --verify makes exactly one request.
    EXPECT_EQ(server.requests().size(), 1u);

    // Trailing slashes of the configured host leave one "/" before api.
    env.write_config("host: " + server.url() + "///\n");
    // This run uses the host written just above.
    r = env.run({"webhook", "url", "42"});
    EXPECT_EQ(r.out, server.url() + "/api/v1/webhooks/campaign/42/trigger\n");
}

// Times print in local time. With TZ set and tzset called, 10:00:00Z becomes 15:30:00, and
// 23:59:59Z rolls over to 05:29:59 the next day (+5:30).
TEST_F(WebhookTest, LogsTable) {
    quon::testing::ScopedEnv tz("TZ", "Asia/Kolkata");
    ::tzset();
    server.on("GET", "/api/v1/webhooks/campaign/3/logs", FakeResponse{200, R"({
      "logs":[{"id":1,"campaign_id":3,"request_id":"req-0123456789abcdefgh","request_payload":{"a":1},
               "response_status":202,"call_id":555,"contact_id":null,"phone":"+919800000001",
               "delay_seconds":0,"error_message":"","created_at":"2026-03-01T10:00:00Z"},
              {"id":2,"campaign_id":3,"request_id":"r-2","response_status":422,"call_id":null,
               "phone":"+919800000002","error_message":"invalid phone number: the number has too few digits",
               "created_at":"2026-03-01T23:59:59Z"}],
      "total":7,"limit":2,"offset":0})"});

    auto r = quon({"webhook", "logs", "3", "--limit=2"});
    ::tzset();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().back().query, "limit=2&offset=0");
    // REQUEST_ID is cut to 17 characters plus "…", and ERROR to 39 plus "…". A null call_id and an
    // empty error both show "-". The footer gives the row count, the total and the page worked out
    // from offset and limit.
    EXPECT_EQ(r.out,
              "CREATED              STATUS  PHONE          REQUEST_ID          CALL  ERROR"
              "                                   \n"
              "2026-03-01 15:30:00  202     +919800000001  req-0123456789abc…  555   -"
              "                                       \n"
              "2026-03-02 05:29:59  422     +919800000002  r-2                 -     invalid "
              "phone number: the number has to…\n"
              "\nshowing 2 of 7 (page 1, limit 2)\n");
}

// A --limit over 100 becomes 100, and zero or below becomes 50; a --page below 1 becomes 1. The
// offset is (page-1)×limit, so page 3 at 50 gives 100 and page 2 at 20 gives 20.
TEST_F(WebhookTest, LogsPagingAndJSON) {
    std::string body = R"({"logs":[],"total":0,"limit":100,"offset":0})";
    server.on("GET", "/api/v1/webhooks/campaign/3/logs", [&body](const auto&) {
        return FakeResponse{200, body};
    });
    struct Case {
        std::vector<std::string> flags;
        std::string query;
    } cases[] = {
        {{"--limit=500", "--page=0"}, "limit=100&offset=0"},
        {{"--limit=0", "--page=3"}, "limit=50&offset=100"},
        {{"--limit=-1", "--page=-2"}, "limit=50&offset=0"},
        {{"--limit=20", "--page=2"}, "limit=20&offset=20"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"webhook", "logs", "3"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = quon(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, c.query);
        // An empty logs array prints this message.
        EXPECT_EQ(r.out, "No webhook log entries.\n");
    }

    // One entry whose request_payload keys are out of order and several of whose fields are
    // absent.
    body = R"({"logs":[{"id":1,"campaign_id":3,"request_id":"r","request_payload":{"b":2,"a":1},
             "response_status":200,"call_id":9,"created_at":"2026-03-01T10:00:00.5+02:00",
             "processed_at":null}],"total":1,"limit":50,"offset":0})";
    auto r = quon({"webhook", "logs", "3", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // JSON lists every field in a fixed order, with defaults for absent ones (null ids, empty
    // strings, 0 delay). It sorts the payload's keys and passes created_at through unchanged,
    // fraction and offset included.
    EXPECT_EQ(r.out, R"({
  "logs": [
    {
      "id": 1,
      "campaign_id": 3,
      "request_id": "r",
      "request_payload": {
        "a": 1,
        "b": 2
      },
      "response_status": 200,
      "call_id": 9,
      "contact_id": null,
      "phone": "",
      "delay_seconds": 0,
      "error_message": "",
      "ip_address": "",
      "user_agent": "",
      "processed_at": null,
      "created_at": "2026-03-01T10:00:00.5+02:00"
    }
  ],
  "total": 1,
  "limit": 50,
  "offset": 0
}
)");

    body = R"({"error":"gone"})";
    server.on("GET", "/api/v1/webhooks/campaign/4/logs", FakeResponse{410, body});
    r = quon({"webhook", "logs", "4"});
    // API errors on logs are wrapped in "fetch webhook logs: ".
    EXPECT_EQ(r.err, ErrLine("fetch webhook logs: api 410: gone"));
}

// A campaign id must be a positive integer. Trailing letters, zero, a negative given after "--", a
// decimal and plain letters are all refused, and the message quotes the argument. A missing
// --phone gets the flag parser's message, unlike an empty --phone=. `list` takes no arguments, so
// an extra word is read as a subcommand.
TEST_F(WebhookTest, IdRulesAndArgumentCounts) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"view", "5abc"}, "campaign id must be a positive integer, got \"5abc\""},
        {{"view", "0"}, "campaign id must be a positive integer, got \"0\""},
        {{"url", "--", "-3"}, "campaign id must be a positive integer, got \"-3\""},
        {{"logs", "x"}, "campaign id must be a positive integer, got \"x\""},
        {{"trigger", "1.0", "--phone=1"}, "campaign id must be a positive integer, got \"1.0\""},
        {{"test", "abc", "--phone=1"}, "campaign id must be a positive integer, got \"abc\""},
        {{"test", "--phone=1", "--", "-5"}, "campaign id must be a positive integer, got \"-5\""},
        {{"test", "5"}, "required flag(s) \"phone\" not set"},
        {{"trigger", "5"}, "required flag(s) \"phone\" not set"},
        {{"view"}, "accepts 1 arg(s), received 0"},
        {{"url", "1", "2"}, "accepts 1 arg(s), received 2"},
        {{"list", "x"}, "unknown command \"x\" for \"quon webhook list\""},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "webhook");
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

} // namespace
} // namespace quon::cmd::webhook
