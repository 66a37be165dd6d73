/*
 * Drives the built quon binary against a sandbox started fresh for each test, and checks campaign
 * listing, viewing, creation, updates, lifecycle changes, deletion guards and analytics reports by
 * their exact standard output, standard error and exit code. Each test builds its own E2EEnv and
 * signs in before running any command. The expected names, counts and IDs come from what the
 * sandbox seeds; for example, two tests each expect a newly created campaign to get #13. Where the
 * server's exact JSON matters, the test reads it through a direct sandbox call and compares it
 * with quon's output.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

using nlohmann::ordered_json;

TEST(CampaignsE2E, ListAndView) {
    E2EEnv env;
    env.login();
    // --status paused keeps only paused campaigns; the header and row checks fix the column order
    // and the thousands separator in CALLS (5,120).
    auto r = env.quon({"campaigns", "list", "--status", "paused"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("ID  NAME                          STATUS  TYPE       CALLS  CREATED"))
        << r.out;
    EXPECT_NE(r.out.find("\n10  Loan Pre-Approval Outreach    paused  promotion  5,120  "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n3   Customer Satisfaction Survey  paused  promotion  3,400  "),
              std::string::npos)
        << r.out;

    // -q prints only IDs, and -L 3 makes pages of three, so page 2 holds the second group of
    // three; the expected 9, 8, 7 shows the listing runs from the highest ID down.
    r = env.quon({"campaigns", "list", "-q", "-L", "3", "--page", "2"});
    EXPECT_EQ(r.out, "9\n8\n7\n");

    r = env.quon({"campaigns", "view", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Name:              Delivery Slot Confirmation\n"), std::string::npos);
    // Only the Completed label is matched; its value is not checked.
    EXPECT_NE(r.out.find("\nCompleted:         "), std::string::npos);

    // JSON output carries the campaign as the server wrote it.
    auto minted = nlohmann::json::parse(env.call("POST", "/__sandbox/tokens", "{}"));
    auto raw = ordered_json::parse(
        env.call("GET", "/api/v1/campaigns/7", "", minted.at("access_token").get<std::string>()));
    r = env.quon({"campaigns", "view", "7", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // ordered_json keeps keys in the order of the text, so equal dumps mean quon kept the server's
    // field order as well as its values.
    EXPECT_EQ(ordered_json::parse(r.out).at("data").dump(), raw.at("data").dump());

    // An unknown ID exits with 1 and prints the server's 404 message on standard error.
    r = env.quon({"campaigns", "view", "999"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: api 404: campaign not found\n");
}

TEST(CampaignsE2E, CreateUpdateAndTheLifecycle) {
    E2EEnv env;
    env.login();
    // -y skips the confirmation prompt, which would otherwise fail because standard input here is
    // not a terminal.
    auto r = env.quon({"campaigns", "create", "--name", "E2E run", "--type", "transactional",
                       "--weekdays", "sat,sun", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Campaign #13 created (\"E2E run\")\n");

    r = env.quon(
        {"campaigns", "update", "13", "--name", "E2E renamed", "--max-attempts", "5", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The diff goes to standard error with keys in alphabetical order, and max_attempts shows the
    // 3 the server gave the new campaign.
    EXPECT_EQ(r.err, "Proposed changes:\n"
                     "  max_attempts  3        →  5\n"
                     "  name          E2E run  →  E2E renamed\n");
    EXPECT_EQ(r.out, "✓ Campaign #13 updated\n");

    // --jq .data.status prints the status as a JSON string, which is why every expected status is
    // quoted.
    auto status = [&] { return env.quon({"campaigns", "view", "13", "--jq", ".data.status"}).out; };
    r = env.quon({"campaigns", "view", "13"});
    EXPECT_NE(r.out.find("Name:              E2E renamed\n"), std::string::npos);
    EXPECT_NE(r.out.find("Max attempts:      5\n"), std::string::npos);
    EXPECT_EQ(status(), "\"active\"\n");

    // Each step runs on the state the previous one left: deleting the active campaign must fail
    // and leave it active, stop must be followed by start, and the last pause uses --json, so only
    // its status is checked.
    struct Step {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
        std::string status;
    } steps[] = {
        {{"pause", "13", "-y"}, 0, "✓ Campaign #13 paused\n", "\"paused\"\n"},
        {{"resume", "13", "--yes"}, 0, "✓ Campaign #13 resumed\n", "\"active\"\n"},
        {{"delete", "13", "-y"}, 1, "", "\"active\"\n"},
        {{"stop", "13", "-y"}, 0, "✓ Campaign #13 stopped\n", "\"stopped\"\n"},
        {{"start", "13"}, 0, "✓ Campaign #13 started\n", "\"active\"\n"},
        {{"pause", "13", "-y", "--json"}, 0, "", "\"paused\"\n"},
    };
    for (const auto& s : steps) {
        auto args = s.args;
        args.insert(args.begin(), "campaigns");
        r = env.quon(args);
        EXPECT_EQ(r.exit_code, s.exit_code) << s.args[0] << ": " << r.err;
        // An empty expected output means this step's standard output is not compared.
        if (!s.out.empty()) {
            EXPECT_EQ(r.out, s.out) << s.args[0];
        }
        EXPECT_EQ(status(), s.status) << s.args[0];
    }
    // The delete succeeds here because the loop's last step left the campaign paused rather than
    // active.
    r = env.quon({"campaigns", "delete", "13", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Campaign #13 deleted\n");
    r = env.quon({"campaigns", "view", "13"});
    EXPECT_EQ(r.err, "error: api 404: campaign not found\n");
}

TEST(CampaignsE2E, StillActiveDeleteAndDeclinedPrompt) {
    E2EEnv env;
    env.login();
    // Campaign 12 is active, so the delete is refused with a hint that names the stop command.
    auto r = env.quon({"campaigns", "delete", "12", "-y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: campaign #12 is still active. Run `quon campaigns stop -y 12` first, "
                     "then retry\n");
    // Piped standard input is no terminal: the prompt cannot be asked.
    r = env.quon({"campaigns", "stop", "12"}, "y\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");
    // Neither refused command changed the campaign, so it is still active.
    EXPECT_EQ(env.quon({"campaigns", "view", "12", "--jq", ".data.status"}).out, "\"active\"\n");
}

TEST(CampaignsE2E, CreatePausedFromFile) {
    E2EEnv env;
    env.login();
    quon::testing::TempDir dir;
    // The file is owner-read-only and asks for active status and a database_id too large for a
    // double to hold exactly; --paused must win over the file's status, and the ID must come back
    // unchanged.
    auto path = dir.file("body.json", R"({"name": "From file", "type": "promotion",
        "database_id": 9007199254740993, "status": "active"})",
                         std::filesystem::perms::owner_read);
    auto r = env.quon({"campaigns", "create", "--from", path, "--paused", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // --paused makes create pause the new campaign, and each of the two steps is reported.
    EXPECT_EQ(r.out, "✓ Campaign #13 created (\"From file\")\n✓ Campaign #13 paused\n");
    // Read without jq, which keeps numbers as doubles.
    r = env.quon({"campaigns", "view", "13", "--json"});
    auto data = nlohmann::json::parse(r.out).at("data");
    EXPECT_EQ(data.at("status"), "paused");
    EXPECT_EQ(data.at("database_id").get<std::uint64_t>(), 9007199254740993u);
}

TEST(CampaignsE2E, AnalyticsReports) {
    E2EEnv env;
    env.login();
    // Answered 3 of 10 total calls gives 30.0%.
    auto r = env.quon({"campaigns", "stats", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Campaign 12 stats\n"
                                  "Total contacts:    8\n"
                                  "Processed:         7\n"
                                  "Total calls:       10\n"
                                  "Answered:          3 (30.0%)\n"))
        << r.out;

    r = env.quon({"campaigns", "funnel", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // RATE is successes over attempts (2/7 = 28.6%, 1/3 = 33.3%), and REMAINING is attempts minus
    // successes (7−2 = 5, 3−1 = 2).
    EXPECT_NE(r.out.find("Per-attempt funnel\n"
                         "STEP  LABEL      ATTEMPTS  SUCCESSES   RATE  REMAINING\n"
                         "1     Attempt 1         7          2  28.6%          5\n"
                         "2     Attempt 2         3          1  33.3%          2\n"),
              std::string::npos)
        << r.out;

    r = env.quon({"campaigns", "contacts", "12", "--status", "pending"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\n506  +919804007014  Karan Shah  —         pending       "),
              std::string::npos)
        << r.out;

    r = env.quon({"campaigns", "summary"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The summary counts every campaign the sandbox holds in this scene.
    EXPECT_NE(r.out.find("\n  total_campaigns:                12\n"), std::string::npos) << r.out;
}

} // namespace
} // namespace quon::e2e
