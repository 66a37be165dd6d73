#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxCampaignsTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    json list(const std::string& query) {
        auto r = get("/api/v1/campaigns" + query, token);
        EXPECT_EQ(r->status, 200) << query;
        return body(r);
    }
    std::string token;
};

std::vector<int> ids(const json& answer) {
    std::vector<int> out;
    for (const auto& c : answer["data"]["campaigns"])
        out.push_back(c["id"]);
    return out;
}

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
    EXPECT_EQ(row["created_at"].get<std::string>().back(), 'Z');
}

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

    for (const auto* path : {"/api/v1/campaigns/0", "/api/v1/campaigns/999",
                             "/api/v1/campaigns/99999999999999999999"}) {
        auto missing = get(path, token);
        EXPECT_EQ(missing->status, 404) << path;
        EXPECT_EQ(body(missing)["success"], false) << path;
        EXPECT_TRUE(body(missing)["error"].is_string()) << path;
    }
}

} // namespace
} // namespace quon::sandbox::testing
