/*
 * Runs the built quon binary against one sandbox, signed in once for the whole suite, and checks
 * the text and JSON that each command prints for email templates, SMS, stats, webhooks and
 * AI-webhook campaigns. SetUpTestSuite creates and logs in the shared E2EEnv before any test runs,
 * and TearDownTestSuite deletes it after the last one. The tests reach the scene through env_ and
 * the static quon helper. Tests that create a template or a campaign delete it again and check
 * that it is gone, while the rest only read data that is already there, such as campaigns 11 and
 * 12.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

using nlohmann::json;

// One signed-in scene shared by the tests here: every command below reads or
// writes only resources the others leave alone.
class MessagingE2E : public ::testing::Test {
  protected:
    // Runs once before the first test, not once per test, so every command in the suite relies on
    // this single login.
    static void SetUpTestSuite() {
        env_ = new E2EEnv();
        env_->login();
    }
    // Runs after the last test; setting env_ back to null means nothing can reach the deleted
    // scene afterwards.
    static void TearDownTestSuite() {
        delete env_;
        env_ = nullptr;
    }

    // Forwards to the shared scene with no extra environment; the text in is fed to the command's
    // standard input, and it is empty by default.
    static QuonRun quon(const std::vector<std::string>& args, const std::string& in = "") {
        return env_->quon(args, in);
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite. Because it
    // is inline static, it needs no definition outside the class.
    static inline E2EEnv* env_ = nullptr;
};

TEST_F(MessagingE2E, EmailTemplatesRoundTrip) {
    auto r = quon({"email", "templates", "create", "--name", "Receipt", "--subject", "Thanks",
                   "--text", "Paid", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The id comes back as a JSON string under data.id, and every later step of this test
    // addresses the template by it.
    auto id = json::parse(r.out).at("data").at("id").get<std::string>();

    r = quon({"email", "templates", "update", id, "--subject", "Thank you"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ template " + id + " updated\n");

    r = quon({"email", "templates", "view", id});
    EXPECT_NE(r.out.find("Thank you"), std::string::npos) << r.out;

    // The -y flag skips the confirmation, which the command would otherwise demand.
    r = quon({"email", "send", "--contact", "501", "--template", id, "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ email queued\n");

    r = quon({"email", "templates", "delete", id, "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // After the delete, viewing the template must fail with exit 1, and the server's 404 is passed
    // through as a single error line naming the request.
    r = quon({"email", "templates", "view", id});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "error: GET /api/v1/email-templates/" + id + ": api 404: template not found\n");
}

TEST_F(MessagingE2E, SMSHistoryAndSend) {
    auto r = quon({"sms", "campaign", "12", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out).at("data").size(), 3u);

    r = quon({"sms", "clicks", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("data: (2 items)"), std::string::npos) << r.out;

    // The piped "y" does not count as a confirmation because standard input is not a terminal.
    // Without -y the send fails with exit 1.
    r = quon({"sms", "send", "--contact", "777", "--message", "hello"}, "y\n");
    EXPECT_EQ(r.exit_code, 1) << "piped input is no terminal";
    r = quon({"sms", "send", "--contact", "777", "--message", "hello", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ sms queued\n");
}

TEST_F(MessagingE2E, StatsFromTheSeed) {
    auto r = quon({"stats", "dashboard"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Dashboard analytics\nPeriod:    ")) << r.out;
    // The KPI is read from the --json output so that the text check below needs no hard-coded
    // number; dump() renders it the way the table prints it.
    auto kpis = json::parse(quon({"stats", "dashboard", "--json"}).out).at("data").at("kpis");
    EXPECT_NE(r.out.find("Active campaigns:     " + kpis.at("active_campaigns").dump() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_GT(kpis.at("total_calls").get<std::int64_t>(), 0);

    r = quon({"stats", "campaign", "12", "--hours", "48"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("name:            Diwali Festive Offers\n"), std::string::npos) << r.out;

    r = quon({"stats", "operators", "999"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(
        r.err,
        "error: GET /api/v1/analytics/campaigns/999/operators: api 404: campaign not found\n");
}

TEST_F(MessagingE2E, StatsExportWritesTheFile) {
    auto path = env_->config_home() + "/export-12.json";
    auto r = quon({"stats", "export", "12", "--out", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The confirmation goes to stderr, which leaves stdout empty, and the byte count it names must
    // equal the size of the file actually written.
    EXPECT_EQ(r.err, "✓ wrote " + std::to_string(text.str().size()) + " bytes to " + path + "\n");
    auto doc = json::parse(text.str());
    EXPECT_EQ(doc.at("data").at("campaign").at("name"), "Diwali Festive Offers");
    EXPECT_EQ(doc.at("data").at("operators").size(), 2u);
}

TEST_F(MessagingE2E, WebhookCampaignsAndLogs) {
    auto r = quon({"webhook", "list", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(env_->url() + "/api/v1/webhooks/campaign/11/trigger\n"), std::string::npos)
        << r.out;

    r = quon({"webhook", "view", "11"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Campaign: Payment Reminder — March (#11)\n")) << r.out;

    r = quon({"webhook", "logs", "11"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("invalid phone number: the number has to…"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nshowing 2 of 2 (page 1, limit 50)\n")) << r.out;

    // Campaign 999 does not exist, so --verify fails with exit 1 and prints nothing on stdout.
    r = quon({"webhook", "url", "999", "--verify"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(MessagingE2E, AIWebhookCampaignLifecycle) {
    auto body = env_->config_home() + "/aiw.json";
    // The budget 12345678901234567 is above 2^53, so any step that held it as a double would lose
    // digits; the check below reads it back exactly as an int64.
    std::ofstream(body)
        << R"json({"name": "Renewal (AI)", "budget": 12345678901234567, "rate": 0.1})json";
    auto r = quon({"ai-webhook", "create", "--from", body, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto created = json::parse(r.out).at("data");
    EXPECT_EQ(created.at("budget").get<std::int64_t>(), 12345678901234567);
    auto id = created.at("id").get<std::string>();

    r = quon({"ai-webhook", "duplicate", id});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ campaign " + id + " duplicated\n");

    r = quon({"ai-webhook", "trigger", id, "--phone", "+919800000009", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = quon({"ai-webhook", "stats", id, "--json"});
    // The single trigger above is the only contact of this campaign, so total_contacts is 1.
    EXPECT_EQ(json::parse(r.out).at("data").at("total_contacts"), 1);

    r = quon({"ai-webhook", "delete", id, "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = quon({"ai-webhook", "view", id});
    EXPECT_EQ(r.exit_code, 1);
}

} // namespace
} // namespace quon::e2e
