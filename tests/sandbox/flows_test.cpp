/*
 * Tests the AI call flow endpoints against a seeded catalogue of five flows and the runs of the
 * loan flow. Three seeded flow ids are named below. The call helper sends GET through the fixture,
 * and any other method as POST with the payload dumped, or an empty body when the payload is null.
 * It returns the status, 0 on a transport failure, together with the parsed body.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

// kLoan is the flow with three versions, ten seeded runs and webhook 101. kDraft has no published
// version yet. kPaused is the flow the archive step works on.
constexpr const char* kLoan = "flw_7c1e2a9d-4b3f-4e8a-9d21-6a0f5b3c8e47";
constexpr const char* kDraft = "flw_9e4c0b72-6d1a-4f85-b3e9-7a2c5d8f1b06";
constexpr const char* kPaused = "flw_2b8d4f61-0c9a-4d3e-8f57-1e6b2a9c0d34";

class SandboxFlowsTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    std::pair<int, json> call(const std::string& method, const std::string& path,
                              const json& payload = nullptr) {
        auto r = method == "GET"
                     ? get(path, token)
                     : client().Post(path, bearer(token), payload.is_null() ? "" : payload.dump(),
                                     "application/json");
        EXPECT_TRUE(r) << path;
        return {r ? r->status : 0, r ? body(r) : json()};
    }
    std::string flows = "/api/v1/ai-call-flows";
    std::string token;
};

TEST_F(SandboxFlowsTest, CatalogueVersionsAndRunsInEveryState) {
    auto [status, list] = call("GET", flows);
    ASSERT_EQ(status, 200);
    ASSERT_EQ(list["data"].size(), 5u);
    std::set<std::string> states;
    for (const auto& f : list["data"])
        states.insert(f["status"].get<std::string>() + (f["is_active"] == true ? "+" : ""));
    EXPECT_EQ(states, (std::set<std::string>{"published+", "published", "draft", "archived"}));

    auto [_, view] = call("GET", flows + "/" + kLoan);
    EXPECT_EQ(view["data"]["flow"]["current_version"], 3);
    EXPECT_EQ(view["data"]["published_version"]["version"], 3);
    EXPECT_EQ(view["data"]["published_version"]["definition"]["nodes"].size(), 5u);
    EXPECT_TRUE(call("GET", flows + "/" + kDraft).second["data"]["published_version"].is_null());

    EXPECT_EQ(call("GET", flows + "/" + kLoan + "/versions").second["data"].size(), 3u);
    EXPECT_EQ(call("GET", flows + "/" + kLoan + "/versions/2").second["data"]["version"], 2);
    EXPECT_EQ(call("GET", flows + "/" + kLoan + "/versions/9").first, 404);
    EXPECT_EQ(call("GET", flows + "/nope").first, 404);

    auto [s2, runs] = call("GET", flows + "/runs?flow_id=" + kLoan + "&limit=100");
    ASSERT_EQ(s2, 200);
    EXPECT_EQ(runs["total"], 10);
    std::set<std::string> run_states;
    // "9999" sorts above any timestamp string that starts with a four-digit year, so the first run
    // always passes the newest-first check.
    std::string previous = "9999";
    for (const auto& run : runs["data"]) {
        run_states.insert(run["status"]);
        EXPECT_LE(run["started_at"].get<std::string>(), previous) << "newest first";
        previous = run["started_at"];
        EXPECT_FALSE(run.contains("calls"));
    }
    EXPECT_EQ(run_states,
              (std::set<std::string>{"running", "waiting", "waiting_for_input",
                                     "blocked_for_callback", "completed", "failed", "aborted"}));
    // With 10 runs, offset 9 leaves exactly one row whatever the limit.
    auto page = call("GET", flows + "/runs?flow_id=" + kLoan + "&limit=3&offset=9").second;
    EXPECT_EQ(page["data"].size(), 1u);
    EXPECT_EQ(page["offset"], 9);

    auto [s3, run] = call("GET", flows + "/runs/run_06");
    ASSERT_EQ(s3, 200);
    EXPECT_EQ(run["data"]["current_node_name"], "Send offer link");
    EXPECT_EQ(run["data"]["flow_name"], "Loan Eligibility Check");
    // The run detail comes with a node_map keyed by node id, next to the data.
    EXPECT_EQ(run["node_map"]["n4"]["type"], "sms");
    EXPECT_EQ(call("GET", flows + "/runs/run_99").first, 404);
}

TEST_F(SandboxFlowsTest, LifecycleChangesState) {
    auto flow = [&](const char* id) {
        return call("GET", flows + "/" + id).second["data"]["flow"];
    };
    // A draft cannot start (409) until it is published. Publishing gives it version 1, and start
    // and pause then switch is_active. Pausing a flow that is not running returns an error
    // message. An archived flow can no longer be published.
    EXPECT_EQ(call("POST", flows + "/" + kDraft + "/start").first, 409);
    EXPECT_EQ(call("POST", flows + "/" + kDraft + "/publish").first, 200);
    EXPECT_EQ(flow(kDraft)["status"], "published");
    EXPECT_EQ(flow(kDraft)["current_version"], 1);
    EXPECT_EQ(call("POST", flows + "/" + kDraft + "/start").first, 200);
    EXPECT_EQ(flow(kDraft)["is_active"], true);
    EXPECT_EQ(call("POST", flows + "/" + kDraft + "/pause").first, 200);
    EXPECT_EQ(flow(kDraft)["is_active"], false);
    EXPECT_EQ(call("POST", flows + "/" + kDraft + "/pause").second["error"], "flow is not running");
    EXPECT_EQ(call("POST", flows + "/" + kPaused + "/archive").first, 200);
    EXPECT_EQ(flow(kPaused)["status"], "archived");
    EXPECT_EQ(call("POST", flows + "/" + kPaused + "/publish").first, 409);
    EXPECT_EQ(call("POST", flows + "/nope/publish").first, 404);
}

TEST_F(SandboxFlowsTest, AnalyticsCountTheSeededRuns) {
    // Without from or to, the analytics count 8 of the 10 runs. answer_rate is a percentage: 6
    // answered of 11 calls gives 600 / 11, about 54.5.
    auto today = call("GET", flows + "/" + kLoan + "/analytics").second["data"];
    EXPECT_EQ(today["total_runs"], 8);
    EXPECT_EQ(today["active_runs"], 1);
    EXPECT_EQ(today["waiting_runs"], 3);
    EXPECT_EQ(today["completed_runs"], 2);
    EXPECT_EQ(today["total_calls"], 11);
    EXPECT_EQ(today["answered_calls"], 6);
    EXPECT_EQ(today["avg_duration_sec"], 110);
    EXPECT_NEAR(today["answer_rate"].get<double>(), 600.0 / 11, 1e-9);

    // A from date in 2000 takes in all 10 runs, a to date in 2000 takes in none, and an
    // unparseable date gives 400.
    auto all = call("GET", flows + "/" + kLoan + "/analytics?from=2000-01-01").second["data"];
    EXPECT_EQ(all["total_runs"], 10);
    auto none = call("GET", flows + "/" + kLoan + "/analytics?to=2000-01-01").second["data"];
    EXPECT_EQ(none["total_runs"], 0);
    EXPECT_EQ(call("GET", flows + "/" + kLoan + "/analytics?from=soon").first, 400);
}

// Webhook 101 starts a run of kLoan in the running state. The name becomes display_name, and an
// extra key such as lang lands in player_state. The new run raises active_runs from 1 to 2.
TEST_F(SandboxFlowsTest, TriggerCreatesARun) {
    const std::string trigger = "/api/v1/flow-webhooks/ai-call-flow/";
    auto [status, answer] = call("POST", trigger + "101/trigger",
                                 {{"phone", "+15550100"}, {"name", "Zed"}, {"lang", "de"}});
    ASSERT_EQ(status, 200) << answer.dump();
    const auto run_id = answer["run_id"].get<std::string>();
    auto run = call("GET", flows + "/runs/" + run_id).second["data"];
    EXPECT_EQ(run["flow_id"], kLoan);
    EXPECT_EQ(run["status"], "running");
    EXPECT_EQ(run["display_name"], "Zed");
    EXPECT_EQ(run["player_state"]["lang"], "de");
    EXPECT_EQ(call("GET", flows + "/" + kLoan + "/analytics").second["data"]["active_runs"], 2);

    // A missing phone gives 400, and script_version 9 is refused with 400 as well. Webhook 102
    // gives 409 and an unknown webhook gives 404.
    EXPECT_EQ(call("POST", trigger + "101/trigger", {{"name", "x"}}).first, 400);
    EXPECT_EQ(call("POST", trigger + "101/trigger", {{"phone", "1"}, {"script_version", 9}}).first,
              400);
    EXPECT_EQ(call("POST", trigger + "102/trigger", {{"phone", "1"}}).first, 409); // paused
    EXPECT_EQ(call("POST", trigger + "999/trigger", {{"phone", "1"}}).first, 404);
}

} // namespace
} // namespace quon::sandbox::testing
