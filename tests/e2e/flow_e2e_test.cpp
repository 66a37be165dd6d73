/*
 * Drives the `quon flow` commands end to end against the sandbox server that E2EEnv starts, and
 * checks their exact table, detail and error text, plus JSON through `--jq` and `--json`. Each
 * test logs in on a fresh environment. The first test only reads. The second test changes server
 * state step by step, so its order matters: the trigger creates the run it then reads, the publish
 * precedes the view that expects `published`, and the pause makes the later trigger fail.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

using nlohmann::json;

// kLoan is expected to be published with versions 1 to 3 and ten runs. kDraft is expected to stay
// unpublished until the publish step below.
constexpr const char* kLoan = "flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47";
constexpr const char* kDraft = "flw_9e4c0b72-6d1a-4f85-b3e9-7a2c5d8f1b06";

TEST(FlowE2E, CatalogueVersionsRunsAndOneRun) {
    E2EEnv env;
    env.login();

    auto r = env.quon({"flow", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("ID            NAME                              STATUS   "))
        << r.out;
    // In the table the long id is cut to its first 11 characters plus an ellipsis, so the full id
    // cannot be matched here.
    EXPECT_NE(
        r.out.find("flw_7c1e2a9\u2026  Loan Eligibility Check            published (active)  v3"),
        std::string::npos)
        << r.out;
    // With -q only full ids are printed, one per line, so the untruncated id followed by a newline
    // must appear.
    r = env.quon({"flow", "list", "-q"});
    EXPECT_NE(r.out.find(std::string(kLoan) + "\n"), std::string::npos);

    r = env.quon({"flow", "view", kLoan});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(
        "Flow: Loan Eligibility Check\n  id:           " + std::string(kLoan) + "\n"))
        << r.out;
    EXPECT_NE(r.out.find("\nPublished version: v3 (published 3 hours ago)\n  nodes:        5\n"),
              std::string::npos)
        << r.out;

    // Both sides are parsed as JSON, so spacing in the `--jq` output does not matter.
    r = env.quon({"flow", "versions", kLoan, "--jq", ".data | map(.version)"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse("[1, 2, 3]"));
    r = env.quon({"flow", "versions", kLoan, "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  version:                        2\n"), std::string::npos) << r.out;

    // Page 2 at limit 4 gives offset (2 - 1) * 4 = 4. The footer goes to stderr, which keeps
    // stdout a bare table.
    r = env.quon({"flow", "runs", kLoan, "--limit", "4", "--page", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("RUN ID  STARTED       DURATION  STATUS")) << r.out;
    EXPECT_NE(r.out.find("run_05  5 hours ago   2m 00s    aborted               Vikram Rao"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "\nShowing 4 of 10 runs (limit 4, offset 4)\n");

    r = env.quon({"flow", "run", kLoan, "run_06"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The whole output is compared. The player state is shown only as a field count.
    EXPECT_EQ(r.out, "Run: run_06\n"
                     "  flow:           " +
                         std::string(kLoan) +
                         " (Loan Eligibility Check)\n"
                         "  status:         blocked_for_callback\n"
                         "  current node:   n4 [sms] \u2014 Send offer link\n"
                         "  attempt:        2\n"
                         "  valor id:       V-46650\n"
                         "  player:         Meera Iyer\n"
                         "  started:        7 hours ago\n"
                         "  player state:   1 field(s) (use --json for full state)\n");
}

TEST(FlowE2E, TriggerLifecycleAndAnalytics) {
    E2EEnv env;
    env.login();

    auto r = env.quon({"flow", "analytics", kLoan});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Runs\n  total:           8\n  active:          1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  answer rate:     54.5%\n  avg duration:    110s\n"), std::string::npos);
    EXPECT_NE(r.out.find("Side-effects\n"), std::string::npos);

    r = env.quon({"flow", "trigger", "101", "--phone", "+15550100", "--name", "Zed", "--vars",
                  "lang=de", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\u2713 flow run queued: map[flow_id:" + std::string(kLoan) +
                         " run_id:run_13 status:queued success:true]\n");
    r = env.quon({"flow", "run", kLoan, "run_13", "--json"});
    auto run = json::parse(r.out);
    EXPECT_EQ(run["data"]["display_name"], "Zed");
    EXPECT_EQ(run["data"]["player_state"]["lang"], "de");
    r = env.quon({"flow", "analytics", kLoan, "--json"});
    // Active runs go from 1, seen in the first analytics call, to 2 after the trigger.
    EXPECT_EQ(json::parse(r.out)["data"]["active_runs"], 2);

    // Without a terminal and without -y nothing is sent.
    r = env.quon({"flow", "publish", kDraft});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");
    r = env.quon({"flow", "publish", kDraft, "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\u2713 flow " + std::string(kDraft) + " published\n");
    r = env.quon({"flow", "view", kDraft});
    EXPECT_NE(r.out.find("  status:       published\n"), std::string::npos) << r.out;

    // The first pause succeeds. The second gets the server's 409, printed as a single error line.
    // The trigger that follows fails because the flow is now paused.
    r = env.quon({"flow", "pause", kLoan});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\u2713 flow " + std::string(kLoan) + " paused\n");
    r = env.quon({"flow", "pause", kLoan});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: pause: api 409: flow is not running\n");
    r = env.quon({"flow", "trigger", "101", "--phone", "1", "-y"});
    EXPECT_EQ(r.err, "error: trigger: api 409: flow is not active; publish and start it first\n");
}

} // namespace
} // namespace quon::e2e
