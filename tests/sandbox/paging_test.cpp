/*
 * Checks the two paging styles of the sandbox, seeded with 250 items. The items endpoint takes
 * page and per_page and returns bare JSON arrays; the client stops at the first empty one. The
 * feed endpoint wraps each page in an object whose absolute "next" link is followed until it is
 * missing. A malformed cursor must be refused with an error body.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxPagingTest : public SandboxTest {
  protected:
    void SetUp() override {
        Options o;
        o.items = 250;
        start(o);
        // Every request in these tests is sent with this one access token, minted after the
        // sandbox starts.
        token = mint()["access_token"].get<std::string>();
    }
    std::string token;
};

TEST_F(SandboxPagingTest, ItemsArePagedAsBareArraysEndingWithAnEmptyOne) {
    std::vector<int> seen;
    int page = 1;
    for (;; ++page) {
        auto r = get("/api/v1/sandbox/items?page=" + std::to_string(page) + "&per_page=100", token);
        ASSERT_EQ(r->status, 200);
        auto items = body(r);
        ASSERT_TRUE(items.is_array());
        // With 100 per page, pages 1 to 3 hold 100, 100 and 50 items, and page 4 is the empty
        // array that ends the loop.
        if (items.empty()) break;
        for (const auto& i : items)
            seen.push_back(i["id"]);
        // Caps the loop so a server that never returns an empty page fails the test instead of
        // hanging it.
        ASSERT_LT(page, 10) << "never ended";
    }
    // The loop breaks on the empty page, so page equals the index of that empty page, not the
    // number of pages with data.
    EXPECT_EQ(page, 4);
    ASSERT_EQ(seen.size(), 250u);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen.back(), 250);
}

TEST_F(SandboxPagingTest, FeedFollowsAbsoluteNextLinksUntilTheyStop) {
    std::string url = sandbox_->base_url() + "/api/v1/sandbox/feed?limit=100";
    std::vector<int> seen;
    int pages = 0;
    while (!url.empty()) {
        // Each link must be absolute on this sandbox, because the client only takes paths and the
        // base URL is cut off before the request.
        ASSERT_TRUE(url.starts_with(sandbox_->base_url())) << url;
        auto r = get(url.substr(sandbox_->base_url().size()), token);
        ASSERT_EQ(r->status, 200);
        auto page = body(r);
        for (const auto& i : page["data"])
            seen.push_back(i["id"]);
        // A page without "next" yields the empty string, which ends the while loop.
        url = page.value("next", "");
        // The increment sits inside the assertion, so pages counts every fetched page and still
        // guards against endless links.
        ASSERT_LT(++pages, 10) << "never ended";
    }
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(seen.size(), 250u);
    EXPECT_EQ(seen.back(), 250);
}

TEST_F(SandboxPagingTest, FeedRejectsABadCursor) {
    auto r = get("/api/v1/sandbox/feed?cursor=%21%21", token);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(body(r)["error"], "invalid_request");
}

} // namespace
} // namespace quon::sandbox::testing
