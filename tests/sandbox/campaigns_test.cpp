/*
 * Exercises the sandbox campaigns API over HTTP against its seeded data: listing with paging and
 * filters, detail lookup, create, update, the lifecycle actions, delete and the per-campaign
 * reports. SetUp mints a bearer token for each test. The send and list helpers attach that token,
 * check the expected status and return the parsed body. The expected ids, totals and counts are
 * tied to the seed, which the assertions show holds 12 campaigns. Tests that create, change or
 * delete campaigns count from that seeded state.
 */
#include <fmt/format.h>

#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxCampaignsTest : public SandboxTest {
  protected:
    // The base SetUp runs before mint(), so the token is requested only after the fixture's own
    // setup has finished.
    void SetUp() override {
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    // Any method other than POST, PUT or DELETE falls through to GET, and only POST and PUT carry
    // the body. On a transport failure the helper records a failure and returns a null json
    // instead of reading the failed Result.
    json send(const std::string& method, const std::string& path, int want_status,
              const std::string& body = "") {
        httplib::Result r =
            method == "POST"     ? client().Post(path, bearer(token), body, "application/json")
            : method == "PUT"    ? client().Put(path, bearer(token), body, "application/json")
            : method == "DELETE" ? client().Delete(path, bearer(token))
                                 : client().Get(path, bearer(token));
        EXPECT_TRUE(r) << method << " " << path;
        if (!r) return json();
        // A wrong status is an EXPECT, not an ASSERT, so the body is still parsed and returned and
        // the test goes on to report later mismatches too.
        EXPECT_EQ(r->status, want_status) << method << " " << path << ": " << r->body;
        return body_of(r);
    }
    static json body_of(const httplib::Result& r) { return SandboxTest::body(r); }
    // The status is read back through the detail endpoint. It therefore shows what the server
    // stored, not what an action's own answer claimed.
    std::string status_of(int id) {
        return send("GET", "/api/v1/campaigns/" + std::to_string(id), 200)["data"]["status"];
    }
    // The query is appended as given, so callers include the leading '?'. An empty string asks for
    // the unfiltered list.
    json list(const std::string& query) {
        auto r = get("/api/v1/campaigns" + query, token);
        EXPECT_EQ(r->status, 200) << query;
        return body(r);
    }
    std::string token;
};

// Ids are kept in answer order, so comparing vectors checks the ordering as well as which
// campaigns came back.
std::vector<int> ids(const json& answer) {
    std::vector<int> out;
    for (const auto& c : answer["data"]["campaigns"])
        out.push_back(c["id"]);
    return out;
}

// With 12 seeded campaigns, offset 10 and limit 5 leave only two rows. The expected {2, 1} shows
// the list is ordered by descending id.
TEST_F(SandboxCampaignsTest, ListAnswersWithDataTotalLimitAndOffset) {
    auto answer = list("?limit=5&offset=10");
    EXPECT_EQ(answer["success"], true);
    EXPECT_EQ(answer["data"]["total"], 12);
    EXPECT_EQ(answer["limit"], 5);
    EXPECT_EQ(answer["offset"], 10);
    EXPECT_EQ(ids(answer), (std::vector<int>{2, 1}));

    auto row = list("?limit=1")["data"]["campaigns"][0];
    for (const char* key : {"id", "name", "type", "status", "total_calls", "answered_calls",
                            "failed_calls", "created_at"}) {
        EXPECT_TRUE(row.contains(key)) << key;
    }
    // created_at must end in 'Z', the UTC marker of the timestamp.
    EXPECT_EQ(row["created_at"].get<std::string>().back(), 'Z');
}

// Each case gives a query, the ids on the returned page and the total of the filtered set before
// paging. For example, transactional with limit=2 returns {11, 9} while total stays 5. status=all
// lifts the status filter. "REMINDER" shows search ignores case, and '+' decodes to a space.
// limit=0 and a negative offset are not taken literally, since both stopped campaigns still come
// back. Offset 50 lies past all 12 rows, so the page is empty but total is still 12.
TEST_F(SandboxCampaignsTest, DefaultsAndFilters) {
    struct Case {
        std::string query;
        std::vector<int> ids;
        int total;
    };
    for (const auto& c : std::vector<Case>{
             {"?status=paused", {10, 3}, 2},
             {"?status=all&type=transactional&limit=2", {11, 9}, 5},
             {"?type=promotion&status=completed", {6, 1}, 2},
             {"?search=REMINDER", {11, 2}, 2},
             {"?search=payment+reminder", {11}, 1},
             {"?limit=0&offset=-4&status=stopped", {8, 2}, 2},
             {"?offset=50", {}, 12},
         }) {
        auto answer = list(c.query);
        EXPECT_EQ(ids(answer), c.ids) << c.query;
        EXPECT_EQ(answer["data"]["total"], c.total) << c.query;
    }
    // With no query, limit defaults to 50 and offset to 0, so all 12 campaigns fit on one page.
    auto defaults = list("");
    EXPECT_EQ(defaults["limit"], 50);
    EXPECT_EQ(defaults["offset"], 0);
    EXPECT_EQ(defaults["data"]["campaigns"].size(), 12u);
}

TEST_F(SandboxCampaignsTest, DetailAndUnknownId) {
    auto r = get("/api/v1/campaigns/7", token);
    ASSERT_EQ(r->status, 200);
    auto c = body(r)["data"];
    EXPECT_EQ(c["name"], "Delivery Slot Confirmation");
    EXPECT_TRUE(c.contains("completed_at"));
    EXPECT_TRUE(c.contains("max_concurrent_calls"));

    // The last id is beyond the 64-bit range. It must still be answered as not found, with the
    // same JSON error shape as the other two.
    for (const auto* path : {"/api/v1/campaigns/0", "/api/v1/campaigns/999",
                             "/api/v1/campaigns/99999999999999999999"}) {
        auto missing = get(path, token);
        EXPECT_EQ(missing->status, 404) << path;
        EXPECT_EQ(body(missing)["success"], false) << path;
        EXPECT_TRUE(body(missing)["error"].is_string()) << path;
    }
}

// The new campaign gets id 13, the next after the 12 seeded. The id and total_calls in the body
// are ignored, while the requested "paused" status is kept. A paused campaign has no started_at.
// The detail read must equal the create answer exactly, and the lowercase search "night" finds
// "Night shift".
TEST_F(SandboxCampaignsTest, CreateStoresWhatWasSent) {
    auto created = send("POST", "/api/v1/campaigns", 201,
                        R"({"type":"operator","name":"Night shift","max_attempts":5,
                            "working_hours":{"start_time":"20:00","days":["Friday"]},
                            "description":"d","id":1,"total_calls":99,"status":"paused"})");
    auto c = created["data"];
    EXPECT_EQ(c["id"], 13);
    EXPECT_EQ(c["status"], "paused");
    EXPECT_EQ(c["max_attempts"], 5);
    EXPECT_EQ(c["total_calls"], 0) << "server-owned members are not taken from the body";
    EXPECT_EQ(c["working_hours"]["days"], json::array({"Friday"}));
    EXPECT_FALSE(c.contains("started_at"));
    EXPECT_EQ(send("GET", "/api/v1/campaigns/13", 200)["data"], c);
    EXPECT_EQ(list("?search=night")["data"]["total"], 1);

    // Without a status, a new campaign starts active and gets a started_at.
    auto active = send("POST", "/api/v1/campaigns", 201, R"({"name":"x","type":"promotion"})");
    EXPECT_EQ(active["data"]["id"], 14);
    EXPECT_EQ(active["data"]["status"], "active");
    EXPECT_TRUE(active["data"].contains("started_at"));

    // Refused bodies are: a missing name, a type in the wrong case, a JSON array, JSON null and
    // malformed JSON. Each must give 400 with an error string.
    for (const char* bad :
         {R"({"type":"promotion"})", R"({"name":"x","type":"Promotion"})", "[1]", "null", "{"}) {
        auto refused = send("POST", "/api/v1/campaigns", 400, bad);
        EXPECT_EQ(refused["success"], false) << bad;
        EXPECT_TRUE(refused["error"].is_string()) << bad;
    }
}

// PUT replaces only the keys it receives. Keys not sent keep their values, and a sent status is
// dropped even when it is not a valid status.
TEST_F(SandboxCampaignsTest, UpdateMergesTheGivenKeys) {
    auto updated = send("PUT", "/api/v1/campaigns/12", 200,
                        R"({"name":"Diwali 2","working_hours":{"start_time":"08:00"},
                            "ai_agent_id":"a-1","status":"ignored?"})");
    EXPECT_EQ(updated["data"]["name"], "Diwali 2");
    auto c = send("GET", "/api/v1/campaigns/12", 200)["data"];
    EXPECT_EQ(c["name"], "Diwali 2");
    EXPECT_EQ(c["ai_agent_id"], "a-1");
    EXPECT_EQ(c["working_hours"]["start_time"], "08:00");
    EXPECT_EQ(c["max_attempts"], 2) << "keys not sent stay";
    EXPECT_EQ(c["status"], "active") << "the status changes only through the actions";

    // An invalid type is refused with 400, and an unknown id gives 404 before the body matters.
    send("PUT", "/api/v1/campaigns/12", 400, R"({"type":"bogus"})");
    send("PUT", "/api/v1/campaigns/999", 404, R"({"name":"x"})");
}

// After every call, the stored status is checked. A refused action (409) must therefore leave the
// status unchanged, and the answer then carries success false. Resume on an already active
// campaign succeeds and changes nothing. Pause on a stopped campaign is refused, but start brings
// it back to active. Start on a completed campaign and resume on a created one are refused, while
// start on a created one succeeds.
TEST_F(SandboxCampaignsTest, LifecycleMovesTheStatus) {
    // 3 is paused, 7 completed, 5 created.
    struct Step {
        std::string verb;
        int id;
        int http;
        std::string status;
    } steps[] = {
        {"resume", 3, 200, "active"},   {"resume", 3, 200, "active"},  {"pause", 3, 200, "paused"},
        {"stop", 3, 200, "stopped"},    {"pause", 3, 409, "stopped"},  {"start", 3, 200, "active"},
        {"start", 7, 409, "completed"}, {"resume", 5, 409, "created"}, {"start", 5, 200, "active"},
    };
    for (const auto& s : steps) {
        auto answer = send("POST", fmt::format("/api/v1/campaigns/{}/{}", s.id, s.verb), s.http);
        EXPECT_EQ(status_of(s.id), s.status) << s.verb << " " << s.id;
        if (s.http == 200) {
            EXPECT_EQ(answer["data"]["status"], s.status);
        } else {
            EXPECT_EQ(answer["success"], false);
        }
    }
    // Starting the created campaign must also stamp started_at.
    EXPECT_TRUE(send("GET", "/api/v1/campaigns/5", 200)["data"].contains("started_at"));
    send("POST", "/api/v1/campaigns/999/start", 404);
}

// An active campaign cannot be deleted: the answer is 500 with a fixed message. Once stopped, it
// deletes, and a second delete gives 404. The total then drops from 12 to 11.
TEST_F(SandboxCampaignsTest, DeleteRefusesActiveCampaigns) {
    auto refused = send("DELETE", "/api/v1/campaigns/12", 500);
    EXPECT_EQ(refused["error"], "cannot delete active campaign");
    send("POST", "/api/v1/campaigns/12/stop", 200);
    send("DELETE", "/api/v1/campaigns/12", 200);
    send("GET", "/api/v1/campaigns/12", 404);
    send("DELETE", "/api/v1/campaigns/12", 404);
    EXPECT_EQ(list("")["data"]["total"], 11);
}

// Campaign 12's reports come from its seeded calls and contacts. The calls page uses offset 1 and
// limit 3 out of 10, ordered by falling start_time.
TEST_F(SandboxCampaignsTest, ReportsComeFromSeededCallsAndContacts) {
    auto calls = send("GET", "/api/v1/campaigns/12/calls?limit=3&offset=1", 200)["data"];
    EXPECT_EQ(calls["pagination"], json::parse(R"({"limit":3,"offset":1,"total":10})"));
    ASSERT_EQ(calls["calls"].size(), 3u);
    EXPECT_GT(calls["calls"][0]["start_time"], calls["calls"][2]["start_time"]);

    // The status filter narrows the contact list to the single no_answer contact. contacts_stats
    // still counts every status.
    auto contacts = send("GET", "/api/v1/campaigns/12/contacts?status=no_answer", 200)["data"];
    EXPECT_EQ(contacts["contacts_stats"],
              json::parse(R"({"answered":3,"busy":1,"failed":1,"no_answer":1,"pending":2})"));
    ASSERT_EQ(contacts["contacts"].size(), 1u);
    EXPECT_EQ(contacts["contacts"][0]["total_attempts"], 2);

    auto stats = send("GET", "/api/v1/campaigns/12/stats", 200)["data"];
    EXPECT_EQ(stats["total_contacts"], 8);
    EXPECT_EQ(stats["processed_contacts"], 7);
    EXPECT_EQ(stats["total_calls"], 10);
    EXPECT_EQ(stats["answered_calls"], 3);
    EXPECT_EQ(stats["active_calls"], 1);
    // answer_rate is answered over total calls: 3 / 10 = 0.3.
    EXPECT_DOUBLE_EQ(stats["answer_rate"].get<double>(), 0.3);

    auto funnel = send("GET", "/api/v1/campaigns/12/contact-statistics", 200)["data"];
    // success_contacts splits into primary and secondary: 3 = 2 + 1.
    EXPECT_EQ(funnel["statistics"]["success_contacts"], 3);
    EXPECT_EQ(funnel["statistics"]["primary_success"], 2);
    EXPECT_EQ(funnel["statistics"]["secondary_success"], 1);
    ASSERT_EQ(funnel["funnel"].size(), 2u);
    EXPECT_EQ(funnel["funnel"][1]["total_attempts"], 3);
    EXPECT_EQ(funnel["funnel"][1]["successes"], 1);

    auto attempts = send("GET", "/api/v1/campaigns/12/attempts-stats", 200)["data"]["attempts"];
    // Calls per attempt number add up to the campaign's total calls: 7 + 3 = 10.
    EXPECT_EQ(attempts[0]["calls"], 7);
    EXPECT_EQ(attempts[1]["calls"], 3);
    auto dates = send("GET", "/api/v1/campaigns/7/call-dates", 200)["data"]["dates"];
    ASSERT_FALSE(dates.empty());
    // Each date is 10 characters, the length of a YYYY-MM-DD date.
    EXPECT_EQ(dates[0]["date"].get<std::string>().size(), 10u);

    auto summary = send("GET", "/api/v1/campaigns/summary", 200)["data"];
    EXPECT_EQ(summary["total_campaigns"], 12);
    EXPECT_EQ(summary["by_status"]["active"], 4);

    // A campaign with no calls answers its stats with zeros instead of 404. Only unknown campaign
    // ids give 404.
    auto empty = send("GET", "/api/v1/campaigns/5/stats", 200)["data"];
    EXPECT_EQ(empty["total_calls"], 0);
    for (const char* path : {"/api/v1/campaigns/999/calls", "/api/v1/campaigns/999/stats",
                             "/api/v1/campaigns/999/call-dates"})
        send("GET", path, 404);
}

} // namespace
} // namespace quon::sandbox::testing
