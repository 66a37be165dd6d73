/*
 * Drives the api command with --paginate against a fake server and checks how pages are followed,
 * merged and reported. Each test registers handlers on the fixture's server, runs the command
 * through the api helper, which always adds --paginate, then compares exit code, stdout and stderr
 * and inspects the recorded requests. The merged output is one object holding data, page_count and
 * total_items. The cases cover page and offset stepping, next links to other or the same origin,
 * non-list answers, failing pages, loops and jq.
 */
#include <string>

#include <gtest/gtest.h>

#include "cmd/api/api_fixture.hpp"

namespace quon::cmd::api {
namespace {

using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;

// Fixture that forces --paginate on every run and collects the query strings the server saw for
// one path, in request order, so a test can compare the sequence of pages requested.
struct APIPaginateCommandTest : APIFixture {
    quon::testing::RunResult api(std::vector<std::string> args) {
        // Passes --paginate next to the test's own arguments, so callers give only the path and
        // their other flags.
        return APIFixture::api(std::move(args), {"--paginate"});
    }

    // Returns only the query part of each request, so an empty string stands for a request with no
    // query at all, as in the relative-next test.
    std::vector<std::string> targets(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : server.requests("GET", path))
            out.push_back(r.query);
        return out;
    }
};

// Pages of bare arrays addressed by ?page=N: 2 items, 1 item, then empty.
FakeResponse arrayPages(const RecordedRequest& r) {
    // starts_with lets the per_page suffix follow, so page=1&per_page=2 still matches; the first
    // page yields two items.
    if (r.query.starts_with("page=1")) return {200, R"([{"id":1,"n":"a"}, {"id":2}])"};
    if (r.query.starts_with("page=2")) return {200, "[\n  {\"id\": 3}\n]"};
    // Page 3 and anything unmatched return an empty array, which is what ends paging here.
    return {200, "[]"};
}

TEST_F(APIPaginateCommandTest, BareArraysByPageUntilAnEmptyPage) {
    server.on("GET", "/api/v1/items", arrayPages);
    // Starting at page=1 the command adds one to page each time, keeping per_page, and stops after
    // the empty third page; page_count counts that empty page too (3), while total_items counts
    // only the 3 items.
    auto r = api({"/items?page=1&per_page=2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Items are re-emitted compactly: the space in page 1 and the newline and indent in page 2 do
    // not survive.
    EXPECT_EQ(r.out,
              R"({"data":[{"id":1,"n":"a"},{"id":2},{"id":3}],"page_count":3,"total_items":3})"
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        targets("/api/v1/items"),
        (std::vector<std::string>{"page=1&per_page=2", "page=2&per_page=2", "page=3&per_page=2"}));
    // Every page on the API origin carries the Bearer token tok-1, not just the first.
    for (const auto& req : server.requests())
        EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
}

TEST_F(APIPaginateCommandTest, BareArrayWithoutPageOrOffsetIsOnePage) {
    server.on("GET", "/api/v1/items", FakeResponse{200, "[1,2,3]"});
    // With neither page nor offset in the query a bare array cannot be stepped, so exactly one
    // request is made.
    auto r = api({"/items"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"data\":[1,2,3],\"page_count\":1,\"total_items\":3}\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(APIPaginateCommandTest, DataObjectWithTotalByOffset) {
    // The handler reads the offset from the query and returns consecutive numbers starting there
    // inside data.campaigns, with total fixed at 120.
    server.on("GET", "/api/v1/campaigns", [](const RecordedRequest& r) {
        std::string offset = "0";
        if (r.query.find("offset=50") != std::string::npos) offset = "50";
        if (r.query.find("offset=100") != std::string::npos) offset = "100";
        // Offsets 0 and 50 give full pages of 50; offset 100 gives the last 20, which brings the
        // count to 120.
        int count = offset == "100" ? 20 : 50;
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(std::stoi(offset) + i);
        return FakeResponse{200, R"({"success":true,"data":{"campaigns":[)" + list +
                                     R"(],"total":120},"limit":50,"offset":)" + offset + "}"};
    });
    // The first request keeps the user's query as given; later ones add limit=50 taken from the
    // body and step offset by the item count, 0+50=50 then 50+50=100, stopping when 100+20 reaches
    // the total 120. Keys come out sorted.
    auto r = api({"/campaigns?status=all"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(targets("/api/v1/campaigns"),
              (std::vector<std::string>{"status=all", "limit=50&offset=50&status=all",
                                        "limit=50&offset=100&status=all"}));
    EXPECT_TRUE(r.out.starts_with("{\"data\":[0,1,2,")) << r.out;
    EXPECT_TRUE(r.out.ends_with(",118,119],\"page_count\":3,\"total_items\":120}\n")) << r.out;
}

TEST_F(APIPaginateCommandTest, NextLinkToAnotherOriginGetsNeitherTokenNorHeaders) {
    FakeServer other;
    other.on("GET", "/feed", FakeResponse{200, R"({"data":[2]})"});
    // An absolute URL on the second fake server, which the first page's next member points at.
    const std::string next = other.url() + "/feed?cursor=b";
    server.on("GET", "/api/v1/feed", [&next](const RecordedRequest&) {
        return FakeResponse{200, R"({"data":[1],"next":")" + next + "\"}"};
    });
    // The -H header and the token go to the API origin but must not follow the next link to the
    // other server; only the default User-Agent does.
    auto r = api({"/feed", "-H", "X-Api-Key: s3cret"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"data\":[1,2],\"page_count\":2,\"total_items\":2}\n");
    // ASSERT rather than EXPECT so that the at(0) below is only reached when exactly one request
    // arrived.
    ASSERT_EQ(other.requests().size(), 1u);
    const auto elsewhere = other.requests().at(0);
    EXPECT_EQ(elsewhere.query, "cursor=b");
    EXPECT_FALSE(elsewhere.has_header("Authorization"));
    EXPECT_FALSE(elsewhere.has_header("X-Api-Key"));
    EXPECT_EQ(elsewhere.header("User-Agent"), "quon-cli/1.2.3");
    // The first page, on the API origin, does get both the token and the user's header.
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(server.requests().at(0).header("X-Api-Key"), "s3cret");
}

TEST_F(APIPaginateCommandTest, RelativeNextLinkStaysOnThePagesOrigin) {
    server.on("GET", "/api/v1/items", [](const RecordedRequest& r) {
        // An empty query marks the first request; its relative next resolves against the page's
        // own URL, so the second request stays on the same server and keeps all headers.
        if (r.query.empty())
            return FakeResponse{200, R"({"data":[1],"next":"/api/v1/items?cursor=2"})"};
        return FakeResponse{200, R"({"data":[2]})"};
    });
    auto r = api({"/items", "-H", "X-Api-Key: s3cret"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"data\":[1,2],\"page_count\":2,\"total_items\":2}\n");
    EXPECT_EQ(targets("/api/v1/items"), (std::vector<std::string>{"", "cursor=2"}));
    for (const auto& req : server.requests()) {
        EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(req.header("X-Api-Key"), "s3cret");
    }
}

TEST_F(APIPaginateCommandTest, SingleObjectWarnsAndPrintsItUnchanged) {
    server.on("GET", "/api/v1/campaigns/5", FakeResponse{200, R"({"id": 5, "b": 1})"});
    // An object with no list is not paginated: the command warns on stderr and prints the body as
    // received, its spacing kept.
    auto r = api({"/campaigns/5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "warning: response shape doesn't look paginated; emitting single page\n");
    EXPECT_EQ(r.out, "{\"id\": 5, \"b\": 1}\n");

    // --silent drops the body but the warning still reaches stderr.
    r = api({"/campaigns/5", "--silent"});
    EXPECT_EQ(r.err, "warning: response shape doesn't look paginated; emitting single page\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(APIPaginateCommandTest, ALaterPageThatIsNoListEndsTheRun) {
    server.on("GET", "/api/v1/items", [](const RecordedRequest& r) {
        if (r.query == "page=1") return FakeResponse{200, "[1,2]"};
        return FakeResponse{200, "<html>maintenance</html>", "text/html"};
    });
    // The HTML second page is not a list, so it quietly ends the run: it still counts in
    // page_count (2) but adds no items and no warning.
    auto r = api({"/items?page=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"data\":[1,2],\"page_count\":2,\"total_items\":2}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(APIPaginateCommandTest, AFailingPageDropsWhatWasCollected) {
    server.on("GET", "/api/v1/items", [](const RecordedRequest& r) {
        if (r.query == "page=1") return FakeResponse{200, "[1,2]"};
        return FakeResponse{502, "bad gateway"};
    });
    // A 502 on page 2 discards page 1's items; the failing page's body reaches stdout even with
    // --silent, and jq is not applied to it.
    auto r = api({"/items?page=1", "--silent", "--jq", ".data"});
    // A 5xx status becomes exit code 2.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "bad gateway") << "written as it came, no line feed added";
    EXPECT_EQ(r.err, "error: server returned 502\n");
}

TEST_F(APIPaginateCommandTest, ARepeatedNextLinkStops) {
    // The next link points back at the very URL being fetched, so the second page's next is
    // recognised as already fetched and the run fails with exit 1 and no output, after exactly two
    // requests.
    const std::string self = server.url() + "/api/v1/feed?cursor=same";
    server.on("GET", "/api/v1/feed", [&self](const RecordedRequest&) {
        return FakeResponse{200, R"({"data":[1],"next":")" + self + "\"}"};
    });
    auto r = api({"/feed"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: pagination loop: next page " + self + " was already fetched\n");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(APIPaginateCommandTest, JqSeesTheWholeDocumentOnce) {
    server.on("GET", "/api/v1/items", arrayPages);
    // jq runs once over the merged document, so .data | length sees all 3 items rather than one
    // page's count.
    auto r = api({"/items?page=1", "--jq", ".data | length"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");

    // --silent suppresses the merged output too.
    r = api({"/items?page=1", "--silent"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(APIPaginateCommandTest, OtherMethodsSendOneRequest) {
    server.on("POST", "/api/v1/items", FakeResponse{200, "[1]"});
    // Paging applies only to GET: a POST is sent once and its body printed as is, even with page=1
    // in the query.
    auto r = api({"-X", "POST", "/items?page=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "[1]\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace quon::cmd::api
