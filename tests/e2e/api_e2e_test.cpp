/*
 * End-to-end tests of `quon api` against the sandbox. Piped output must equal the bytes a direct
 * request gets, --paginate must merge each listing shape, and error statuses must become exit
 * codes. Each test logs in through a fresh E2EEnv.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"

namespace quon::e2e {
namespace {

using nlohmann::json;

// The sandbox answers the same bytes to any signed-in caller, so a token
// minted on the side shows what quon must print unchanged.
std::string directGet(E2EEnv& env, const std::string& path) {
    auto minted = json::parse(env.call("POST", "/__sandbox/tokens", "{}"));
    // at() throws if the mint reply has no access_token, which fails the test.
    return env.call("GET", path, "", minted.at("access_token").get<std::string>());
}

TEST(APIE2E, PipedOutputIsTheServersBytes) {
    E2EEnv env;
    env.login();
    // "/campaigns" is compared with "/api/v1/campaigns" fetched directly, so the short path
    // reaches the same endpoint.
    auto r = env.quon({"api", "/campaigns"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto raw = directGet(env, "/api/v1/campaigns");
    ASSERT_FALSE(raw.empty());
    // quon ends its output with a line feed, adding one only when the body lacks it.
    EXPECT_EQ(r.out, raw.ends_with('\n') ? raw : raw + "\n");
}

TEST(APIE2E, PaginatesEveryShape) {
    E2EEnv env;
    env.login();
    auto total_campaigns =
        json::parse(directGet(env, "/api/v1/campaigns?limit=100")).at("data").at("total");
    // More than 5 campaigns makes limit=5 span several pages.
    ASSERT_GT(total_campaigns.get<int>(), 5) << "the seed must span several pages of 5";

    struct Case {
        std::string path;
        std::string want;
    } cases[] = {
        {"/api/v1/sandbox/items?page=1", "250\n"},
        {"/api/v1/sandbox/feed", "250\n"},
        {"/campaigns?limit=5", total_campaigns.dump() + "\n"},
    };
    for (const auto& c : cases) {
        // .total_items on the merged document counts the items of all pages.
        auto r = env.quon({"api", "--paginate", c.path, "--jq", ".total_items"});
        EXPECT_EQ(r.exit_code, 0) << c.path << ": " << r.err;
        EXPECT_EQ(r.out, c.want) << c.path;
    }

    auto r = env.quon({"api", "--paginate", "/api/v1/sandbox/items?page=1&per_page=100"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto doc = json::parse(r.out);
    EXPECT_EQ(doc.at("page_count"), 4) << "three full pages and the empty one";
    // The merged data holds all 250 items, the last with id 250.
    EXPECT_EQ(doc.at("data").at(249).at("id"), 250);
}

TEST(APIE2E, StatusesBecomeExitCodes) {
    E2EEnv env;
    env.login();
    // A 404 exits 1 but still prints the body on stdout.
    auto r = env.quon({"api", "/campaigns/999999"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.err, "error: server returned 404\n");

    // One 503 on the next campaigns request, which quon turns into exit 2.
    env.call("POST", "/__sandbox/faults", R"({"path":"/api/v1/campaigns","status":503,"times":1})");
    r = env.quon({"api", "/campaigns"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "error: server returned 503\n");
}

} // namespace
} // namespace quon::e2e
