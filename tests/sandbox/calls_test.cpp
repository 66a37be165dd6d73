/*
 * Checks the sandbox's calls API against its seeded records. It covers record shape, pagination,
 * filters, active and recent lists, detail lookups, statistics, per-status counts, node metrics,
 * logs and triggering new calls through a campaign webhook. SandboxCallsTest mints one access
 * token in SetUp, and get_ok requests a path with that token, expects 200 and returns the decoded
 * body. Several numbers asserted here, such as four active calls and a single busy call, depend on
 * the seed data.
 */
#include <numeric>

#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxCallsTest : public SandboxTest {
  protected:
    void SetUp() override {
        // The base SetUp runs first, before mint, so the fixture is prepared before a token is
        // requested.
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    // A non-200 answer is only an EXPECT failure, so the body is still decoded and returned.
    json get_ok(const std::string& path) {
        auto r = get(path, token);
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
        return body(r);
    }
    std::string token;
};

// Keeps response order, since the tests compare ordered id lists.
std::vector<int> ids(const json& calls) {
    std::vector<int> out;
    for (const auto& c : calls)
        out.push_back(c["id"]);
    return out;
}

// Accepts a missing or null field, or exactly the 20-character second-precision UTC form such as
// "2024-03-05T07:08:09Z" (T at index 10, Z last). A fraction or an offset fails the length or Z
// check, and a non-string value throws in get.
bool absent_or_time(const json& call, const char* key) {
    if (!call.contains(key) || call[key].is_null()) return true;
    auto t = call[key].get<std::string>();
    return t.size() == 20 && t[10] == 'T' && t.back() == 'Z';
}

TEST_F(SandboxCallsTest, EverySeededCallHasTheRecordShape) {
    // limit=100 covers the whole seed. The seed must also include all twelve statuses listed
    // below.
    auto calls = get_ok("/api/v1/calls/paginated?limit=100")["data"]["calls"];
    ASSERT_FALSE(calls.empty());
    std::set<std::string> statuses;
    for (const auto& c : calls) {
        SCOPED_TRACE(c.dump());
        for (const char* key : {"id", "campaign_id", "contact_id", "attempt_number", "duration",
                                "ringing_duration"}) {
            EXPECT_TRUE(c[key].is_number_integer()) << key;
        }
        EXPECT_TRUE(c["cost"].is_number());
        EXPECT_TRUE(c["is_robot_detected"].is_boolean());
        EXPECT_FALSE(c["status"].get<std::string>().empty());
        for (const char* key : {"start_time", "answer_time", "end_time", "scheduled_at"})
            EXPECT_TRUE(absent_or_time(c, key)) << key;
        if (c.contains("attributes")) {
            EXPECT_TRUE(c["attributes"].is_object());
        }
        statuses.insert(c["status"].get<std::string>());
    }
    for (const char* status :
         {"answered", "completed", "failed", "busy", "no-answer", "rejected", "cancelled",
          "pending", "dialing", "ringing", "in_progress", "originating"}) {
        EXPECT_TRUE(statuses.contains(status)) << status;
    }
}

TEST_F(SandboxCallsTest, PaginatedListReportsItsPage) {
    auto all = get_ok("/api/v1/calls/paginated")["data"];
    auto total = all["pagination"]["total"].get<int>();
    // Without a limit the page size is 50, so the full list is the whole seed.
    EXPECT_EQ(all["calls"].size(), static_cast<std::size_t>(total)); // fits the default 50
    EXPECT_EQ(all["pagination"]["limit"], 50);

    auto page = get_ok("/api/v1/calls/paginated?limit=5&offset=5")["data"];
    auto first = all["calls"][5]["id"].get<int>();
    // Calls are listed newest first and these seed ids run without gaps, so the page at offset 5
    // is the five ids counting down from all[5].
    EXPECT_EQ(ids(page["calls"]),
              (std::vector<int>{first, first - 1, first - 2, first - 3, first - 4}));
    // current_page is offset / limit + 1 = 2, and total_pages rounds up, e.g. a total of 28 gives
    // (28 + 4) / 5 = 6.
    EXPECT_EQ(page["pagination"], (json{{"total", total},
                                        {"limit", 5},
                                        {"offset", 5},
                                        {"current_page", 2},
                                        {"total_pages", (total + 4) / 5},
                                        {"has_next_page", true},
                                        {"has_prev_page", true}}));

    // A limit above 100 is capped at 100, and an offset past the end gives an empty page with
    // has_next_page false.
    auto past = get_ok("/api/v1/calls/paginated?limit=500&offset=1000")["data"];
    EXPECT_TRUE(past["calls"].empty());
    EXPECT_EQ(past["pagination"]["limit"], 100);
    EXPECT_EQ(past["pagination"]["has_next_page"], false);
}

TEST_F(SandboxCallsTest, ListFilters) {
    struct Case {
        std::string query;
        std::vector<int> ids;
    };
    // Results keep the newest-first order. search matches the phone, destination_number and
    // original_phone fields, and an unknown status matches nothing.
    for (const auto& c : std::vector<Case>{
             {"status=busy", {1003}},
             {"status=busy&campaign_id=6", {1003}},
             {"campaign_id=6", {1004, 1003}},
             {"campaign_id=0&status=rejected", {1007}}, // 0 is no filter
             {"search=%2B919876543210", {1024, 1001}},  // "+919876543210"
             {"search=11122233", {1022}},               // destination_number
             {"search=33142685300", {1011}},            // original_phone
             {"search=%2B91&status=dialing", {1026}},
             {"status=nope", {}},
         }) {
        auto calls = get_ok("/api/v1/calls/paginated?" + c.query)["data"]["calls"];
        EXPECT_EQ(ids(calls), c.ids) << c.query;
    }
}

TEST_F(SandboxCallsTest, ActiveAndRecent) {
    auto active = get_ok("/api/v1/calls/active");
    EXPECT_EQ(active["success"], true);
    // The four in-flight seed calls are listed newest first, and total counts them.
    EXPECT_EQ(ids(active["data"]), (std::vector<int>{1028, 1027, 1026, 1025}));
    EXPECT_EQ(active["total"], 4);

    auto recent = get_ok("/api/v1/calls/recent?limit=3");
    EXPECT_EQ(ids(recent["data"]), (std::vector<int>{1028, 1027, 1026}));
    // limit=0 falls back to 20 entries, and every recent call has a start_time string.
    auto defaults = get_ok("/api/v1/calls/recent?limit=0")["data"];
    EXPECT_EQ(defaults.size(), 20u);
    for (const auto& c : defaults)
        EXPECT_TRUE(c.contains("start_time") && c["start_time"].is_string()) << c["id"];
}

TEST_F(SandboxCallsTest, DetailKeepsOddAttributesAndUnknownIdsAre404) {
    auto call = get_ok("/api/v1/calls/1009")["data"];
    // Attributes are returned as stored, so a numeric phone_number stays an integer, and a call
    // without attributes has no such key.
    EXPECT_TRUE(call["attributes"]["phone_number"].is_number_integer());
    EXPECT_EQ(call["attributes"]["destination_number"], "+919812345678");
    EXPECT_EQ(call["valor_id"], 88123);
    EXPECT_TRUE(call["flow_id"].is_string());
    EXPECT_FALSE(get_ok("/api/v1/calls/1010")["data"].contains("attributes"));

    // Zero, negative and unknown ids all get the same 404 body.
    for (const auto* path : {"/api/v1/calls/0", "/api/v1/calls/-5", "/api/v1/calls/999999"}) {
        auto r = get(path, token);
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_EQ(body(r), (json{{"success", false}, {"error", "call not found"}})) << path;
    }
    // The detail route still needs the bearer token.
    EXPECT_EQ(client().Get("/api/v1/calls/1009")->status, 401);
}

TEST_F(SandboxCallsTest, StatsCoverADateRange) {
    auto all = get_ok("/api/v1/calls/stats");
    EXPECT_EQ(all["success"], true);
    auto data = all["data"];
    EXPECT_GT(data["total_calls"].get<int>(), data["answered_calls"].get<int>());
    EXPECT_GT(data["answer_rate"].get<double>(), 0);
    for (const char* key : {"failed_calls", "busy_calls", "no_answer_calls", "active_calls",
                            "average_duration", "total_duration", "total_cost", "robot_detected"}) {
        EXPECT_TRUE(data[key].is_number()) << key;
    }

    auto since_yesterday =
        get_ok("/api/v1/calls/stats?from=" +
               rfc3339(Clock::now() - std::chrono::days(1)).substr(0, 10))["data"];
    EXPECT_LT(since_yesterday["total_calls"].get<int>(), data["total_calls"].get<int>());
    EXPECT_EQ(since_yesterday["active_calls"], 4);

    // A range with no calls gives an empty data object. An impossible date or a non-date gives a
    // 400 with success false.
    EXPECT_EQ(get_ok("/api/v1/calls/stats?to=2001-01-01")["data"], json::object());
    for (const auto* query : {"?from=2024-02-30", "?to=yesterday"}) {
        auto r = get(std::string("/api/v1/calls/stats") + query, token);
        EXPECT_EQ(r->status, 400) << query;
        EXPECT_EQ(body(r)["success"], false) << query;
    }
}

TEST_F(SandboxCallsTest, ByStatusAndDistributionAgree) {
    auto counts = get_ok("/api/v1/calls/by-status")["data"];
    auto dist = get_ok("/api/v1/calls/distribution")["data"];
    int total = 0;
    for (const auto& [status, n] : counts.items())
        total += n.get<int>();
    EXPECT_EQ(dist["total"], total);
    EXPECT_EQ(counts["busy"], 1);
    double percent = 0;
    int previous = total;
    // Rows must match the by-status counts and come in non-increasing order. The percentages may
    // be rounded, so their sum is allowed 0.5 off 100.
    for (const auto& row : dist["statuses"]) {
        EXPECT_EQ(row["count"], counts[row["status"].get<std::string>()]);
        EXPECT_LE(row["count"].get<int>(), previous);
        previous = row["count"];
        percent += row["percentage"].get<double>();
    }
    EXPECT_NEAR(percent, 100.0, 0.5);
}

TEST_F(SandboxCallsTest, NodesMetricsPerNodeStatsAndLogs) {
    auto nodes = get_ok("/api/v1/calls/asterisk/nodes")["data"];
    ASSERT_EQ(nodes.size(), 4u);
    int active = 0;
    for (const auto& n : nodes) {
        // The node list leaves out metrics, which only the metrics endpoint returns. Active calls
        // summed across nodes equal the four active seed calls.
        EXPECT_FALSE(n.contains("metrics"));
        active += n["active_calls"].get<int>();
    }
    EXPECT_EQ(active, 4);

    auto metrics = get_ok("/api/v1/calls/asterisk/metrics")["data"];
    EXPECT_EQ(metrics["nodes"].size(), 4u);
    EXPECT_TRUE(metrics["nodes"][0]["cpu_percent"].is_number());
    EXPECT_EQ(metrics["totals"]["active_calls"], 4);
    // One of the four nodes reports as offline.
    EXPECT_EQ(metrics["totals"]["nodes_online"], 3);

    auto by_node = get_ok("/api/v1/calls/stats/by-node")["data"];
    auto calls = get_ok("/api/v1/calls/stats")["data"]["total_calls"].get<int>();
    int per_node = 0;
    for (const auto& row : by_node)
        per_node += row["total_calls"].get<int>();
    EXPECT_EQ(per_node, calls + 1); // the scheduled call has no start time

    auto logs = get_ok("/api/v1/calls/logs?limit=3");
    EXPECT_EQ(logs["data"].size(), 3u);
    EXPECT_EQ(logs["data"][0]["call_id"], 1028);
    // limit=-1 returns every log entry, so the count equals the reported total.
    EXPECT_EQ(get_ok("/api/v1/calls/logs?limit=-1")["data"].size(),
              logs["total"].get<std::size_t>());
}

// The trigger body's phone becomes the attribute phone_number, and the other fields are kept as
// they are. The new call is originating, leads the active list and is the newest log entry.
TEST_F(SandboxCallsTest, TriggerPlacesACallThatShowsAsActive) {
    auto r = client().Post("/api/v1/webhooks/campaign/11/trigger", bearer(token),
                           R"({"phone":"+919876543210","name":"Asha","order":"A-17"})",
                           "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    auto answer = body(r);
    EXPECT_TRUE(answer["request_id"].get<std::string>().starts_with("req_"));
    EXPECT_TRUE(answer["task_id"].get<std::string>().starts_with("task_"));
    auto id = answer["call_id"].get<int>();

    auto call = get_ok("/api/v1/calls/" + std::to_string(id))["data"];
    EXPECT_EQ(call["campaign_id"], 11);
    EXPECT_EQ(call["status"], "originating");
    EXPECT_EQ(call["attributes"],
              (json{{"phone_number", "+919876543210"}, {"name", "Asha"}, {"order", "A-17"}}));
    EXPECT_EQ(ids(get_ok("/api/v1/calls/active")["data"]).front(), id);
    EXPECT_EQ(get_ok("/api/v1/calls/logs?limit=1")["data"][0]["call_id"], id);
}

// Every refusal gets success false and an error string. 404 means an unknown campaign, 409 a
// stopped one, and 400 a bad body. A missing, empty or numeric phone, or a non-object body, counts
// as a bad body.
TEST_F(SandboxCallsTest, TriggerRefusals) {
    struct Case {
        int campaign;
        std::string body;
        int status;
    };
    for (const auto& c : std::vector<Case>{
             {12, R"({"phone":"+1"})", 400}, // a promotion campaign
             {2, R"({"phone":"+1"})", 409},  // transactional but stopped
             {999, R"({"phone":"+1"})", 404},
             {11, R"({"name":"x"})", 400},
             {11, R"({"phone":""})", 400},
             {11, R"({"phone":919876543210})", 400},
             {11, R"(["phone"])", 400},
         }) {
        auto path = "/api/v1/webhooks/campaign/" + std::to_string(c.campaign) + "/trigger";
        auto r = client().Post(path, bearer(token), c.body, "application/json");
        EXPECT_EQ(r->status, c.status) << c.campaign << " " << c.body;
        EXPECT_EQ(body(r)["success"], false) << c.body;
        EXPECT_TRUE(body(r)["error"].is_string()) << c.body;
    }
    // The active count is still the seeded four, so no refused trigger created a call.
    EXPECT_EQ(get_ok("/api/v1/calls/active")["total"], 4);
}

} // namespace
} // namespace quon::sandbox::testing
