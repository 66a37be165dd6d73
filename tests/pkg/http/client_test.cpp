#include "pkg/http/http.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "support/fake_server.hpp"

namespace quon::pkg::http {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;

TEST(HttpClientTest, SendsMethodHeadersAndBody) {
    FakeServer server;
    server.on("POST", "/api/v1/things", FakeResponse{201, R"({"ok":true})"});
    Client client;
    Request req{"POST",
                server.url() + "/api/v1/things?a=1",
                {{"Accept", "application/json"}, {"X-Trace", "1"}, {"X-Trace", "2"}},
                std::string(R"({"name":"x"})")};
    auto resp = client.Do(Context::background(), req);
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->status, 201);
    EXPECT_EQ(resp->body, R"({"ok":true})");
    EXPECT_EQ(resp->header("content-type"), "application/json");

    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.query, "a=1");
    EXPECT_EQ(seen.body, R"({"name":"x"})");
    EXPECT_EQ(seen.header("Accept"), "application/json");
    EXPECT_EQ(seen.headers.count("X-Trace"), 2u);
    // No form content type is made up for a body the caller did not type.
    EXPECT_FALSE(seen.has_header("Content-Type"));
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
    FakeServer server; // no routes: any request that arrives fails the test
    Client client;
    struct Case {
        Header header;
        std::string err;
    } cases[] = {
        {{"X-Note", "hello\r\n\r\nDELETE /x HTTP/1.1\r\nHost: h"},
         "header X-Note holds CR, LF or NUL"},
        {{"X-Note", "a\nb"}, "header X-Note holds CR, LF or NUL"},
        {{"X-Note", std::string("a\0b", 3)}, "header X-Note holds CR, LF or NUL"},
        {{"X-Note\r\nX-Evil", "1"}, "invalid header name"},
        {{"X Note", "1"}, "invalid header name"},
        {{"", "1"}, "invalid header name"},
    };
    for (const auto& c : cases) {
        Request req{"GET", server.url() + "/x", {{"Accept", "*/*"}, c.header}, std::nullopt};
        auto resp = client.Do(Context::background(), req);
        ASSERT_FALSE(resp) << c.header.name;
        EXPECT_EQ(resp.error().message(), "Get \"" + server.url() + "/x\": " + c.err);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, EveryMethodReachesTheServer) {
    FakeServer server;
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        server.on(m, "/x", FakeResponse{204, ""});
    Client client;
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        auto resp = client.Do(Context::background(), Request{m, server.url() + "/x", {}, {}});
        ASSERT_TRUE(resp) << m << ": " << resp.error().message();
        EXPECT_EQ(resp->status, 204) << m;
    }
}

TEST(HttpClientTest, CancellationEndsAWaitingRequest) {
    FakeServer server;
    server.on("GET", "/slow", [](const RecordedRequest&) {
        std::this_thread::sleep_for(1s);
        return FakeResponse{200, "late"};
    });
    Client client(10s);
    auto ctx = Context::background().with_cancel();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        ctx.cancel();
    });
    auto resp = client.Do(ctx, Request{"GET", server.url() + "/slow", {}, {}});
    canceller.join();
    ASSERT_FALSE(resp);
    EXPECT_TRUE(resp.error().is(ErrorId::canceled));
    EXPECT_EQ(resp.error().message(), "Get \"" + server.url() + "/slow\": context canceled");
}

TEST(HttpClientTest, TimeoutsOfClientAndContext) {
    FakeServer server;
    server.on("GET", "/slow", [](const RecordedRequest&) {
        std::this_thread::sleep_for(1s);
        return FakeResponse{200, "late"};
    });
    Client client(200ms);
    auto resp = client.Do(Context::background(), Request{"GET", server.url() + "/slow", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_TRUE(resp.error().is(ErrorId::deadline_exceeded));
    EXPECT_NE(resp.error().message().find("timed out after 0.2s"), std::string::npos)
        << resp.error().message();

    Client unlimited(0ms);
    auto ctx = Context::background().with_timeout(200ms);
    resp = unlimited.Do(ctx, Request{"GET", server.url() + "/slow", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(),
              "Get \"" + server.url() + "/slow\": context deadline exceeded");
}

TEST(HttpClientTest, TransportFailureNamesTheRequest) {
    Client client;
    auto resp = client.Do(Context::background(), Request{"GET", "http://127.0.0.1:1/x", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_TRUE(resp.error().message().starts_with("Get \"http://127.0.0.1:1/x\": "))
        << resp.error().message();
}

TEST(HttpClientTest, AuthorizationDoesNotFollowARedirectToAnotherOrigin) {
    FakeServer elsewhere;
    elsewhere.on("GET", "/landing", FakeResponse{200, "landed"});
    FakeServer api;
    api.on("GET", "/moved",
           FakeResponse{302, "", "text/plain", {{"Location", elsewhere.url() + "/landing"}}});

    Client client;
    auto resp =
        client.Do(Context::background(),
                  Request{"GET", api.url() + "/moved", {{"Authorization", "Bearer secret"}}, {}});
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->body, "landed");
    EXPECT_FALSE(elsewhere.requests().at(0).has_header("Authorization"));
}

TEST(HttpClientTest, StreamsAcceptedBodiesToASink) {
    FakeServer server;
    std::string big(300000, 'x');
    server.on("GET", "/file", FakeResponse{200, big, "application/octet-stream"});
    server.on("GET", "/missing", FakeResponse{404, "no such file", "text/plain"});
    Client client;
    std::string collected;
    std::vector<int> seen;
    BodySink sink{.accept =
                      [&](int status, const Headers& headers) {
                          seen.push_back(status);
                          Response answer{status, headers, {}};
                          if (status == 200) {
                              EXPECT_EQ(answer.header("Content-Length"), "300000");
                          }
                          return status == 200;
                      },
                  .write = [&](std::string_view chunk) -> Status {
                      collected.append(chunk);
                      return {};
                  }};
    auto resp =
        client.Do(Context::background(), Request{"GET", server.url() + "/file", {}, {}}, &sink);
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_TRUE(resp->body.empty());
    EXPECT_EQ(collected, big);

    // A refused answer keeps its body for the caller's error text.
    collected.clear();
    resp =
        client.Do(Context::background(), Request{"GET", server.url() + "/missing", {}, {}}, &sink);
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->body, "no such file");
    EXPECT_EQ(collected, "");
    EXPECT_EQ(seen, (std::vector<int>{200, 404}));
}

} // namespace
} // namespace quon::pkg::http
