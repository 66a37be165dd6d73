/*
 * Drives Client::Do against local FakeServer instances and checks both what reaches the server and
 * what comes back. Each test builds a Request from a method, URL, header list and optional body,
 * sometimes adding a redirect policy or a late_headers callback. It then passes the request with a
 * Context and inspects the Response, or an error whose message starts with the method in title
 * case and the quoted URL. Covered are header checks before sending, cancellation and both kinds
 * of timeout, how redirects treat Authorization, streaming into a BodySink, and the cap on bodies
 * kept in memory.
 */
#include "pkg/http/http.hpp"

#include <algorithm>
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
    // The lookup is asked in lower case and still finds the server's Content-Type.
    EXPECT_EQ(resp->header("content-type"), "application/json");

    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.query, "a=1");
    EXPECT_EQ(seen.body, R"({"name":"x"})");
    EXPECT_EQ(seen.header("Accept"), "application/json");
    EXPECT_EQ(seen.headers.count("X-Trace"), 2u);
    // No form content type is made up for a body the caller did not type.
    EXPECT_FALSE(seen.has_header("Content-Type"));
    // Nor is an Expect header added, so the server is never asked for a 100 Continue first.
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
    FakeServer server; // no routes: any request that arrives fails the test
    Client client;
    // Values holding CR, LF or NUL are refused, and so are names with a space, a line break or no
    // characters at all. The NUL case passes its length so the byte stays inside the value.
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
    // Every refusal happens before anything is sent, so the server saw no request.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, EveryMethodReachesTheServer) {
    FakeServer server;
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        server.on(m, "/x", FakeResponse{204, ""});
    Client client;
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        // An empty header list and an empty body are enough for each method, PATCH and DELETE
        // included.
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
    // The client's own 10s timeout is far beyond the test, so only the cancel can end the wait.
    Client client(10s);
    // The cancel fires from another thread 100ms into the handler's 1s sleep.
    auto ctx = Context::background().with_cancel();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        ctx.cancel();
    });
    auto resp = client.Do(ctx, Request{"GET", server.url() + "/slow", {}, {}});
    canceller.join();
    ASSERT_FALSE(resp);
    // Cancellation carries its own ErrorId and message, distinct from a deadline.
    EXPECT_TRUE(resp.error().is(ErrorId::canceled));
    EXPECT_EQ(resp.error().message(), "Get \"" + server.url() + "/slow\": context canceled");
}

TEST(HttpClientTest, TimeoutsOfClientAndContext) {
    FakeServer server;
    server.on("GET", "/slow", [](const RecordedRequest&) {
        std::this_thread::sleep_for(1s);
        return FakeResponse{200, "late"};
    });
    // A 200ms client timeout against a 1s handler; the message gives the wait in seconds, here
    // 0.2s.
    Client client(200ms);
    auto resp = client.Do(Context::background(), Request{"GET", server.url() + "/slow", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_TRUE(resp.error().is(ErrorId::deadline_exceeded));
    EXPECT_NE(resp.error().message().find("timed out after 0.2s"), std::string::npos)
        << resp.error().message();

    // With 0ms on the client, only the context's 200ms deadline ends the wait, and it reports
    // differently from the client timeout.
    Client unlimited(0ms);
    auto ctx = Context::background().with_timeout(200ms);
    resp = unlimited.Do(ctx, Request{"GET", server.url() + "/slow", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(),
              "Get \"" + server.url() + "/slow\": context deadline exceeded");
}

TEST(HttpClientTest, TransportFailureNamesTheRequest) {
    Client client;
    // Only the prefix is pinned, since the rest of the reason comes from the transport.
    auto resp = client.Do(Context::background(), Request{"GET", "http://127.0.0.1:1/x", {}, {}});
    ASSERT_FALSE(resp);
    EXPECT_TRUE(resp.error().message().starts_with("Get \"http://127.0.0.1:1/x\": "))
        << resp.error().message();
}

TEST(HttpClientTest, AuthorizationDoesNotFollowARedirectToAnotherOrigin) {
    FakeServer elsewhere;
    elsewhere.on("GET", "/landing", FakeResponse{200, "landed"});
    FakeServer api;
    // The Location points at another port, hence another origin; the client follows it but leaves
    // Authorization behind.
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

// Late headers are asked for once, when the connection is up, and go out
// with every request of the exchange that stays on the host; to another
// host an Authorization among them is dropped like any other.
TEST(HttpClientTest, LateHeadersAreAskedForOnceAndSentAfterTheOthers) {
    FakeServer elsewhere;
    elsewhere.on("GET", "/landing", FakeResponse{200, "landed"});
    FakeServer api;
    api.on("GET", "/old", FakeResponse{302, "", "text/plain", {{"Location", "/new"}}});
    api.on("GET", "/new",
           FakeResponse{302, "", "text/plain", {{"Location", elsewhere.url() + "/landing"}}});

    int asked = 0;
    Request req{"GET", api.url() + "/old", {{"Accept", "*/*"}}, {}};
    // Called once for the whole exchange, even across two redirects; its headers are added to the
    // request's own.
    req.late_headers = [&]() -> Result<Headers> {
        ++asked;
        return Headers{{"Authorization", "Bearer late"}, {"X-Late", "1"}};
    };
    Client client;
    auto resp = client.Do(Context::background(), req);
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->body, "landed");
    EXPECT_EQ(asked, 1);
    // Both hops on the api server, /old and /new, carried the late headers alongside the request's
    // Accept.
    for (const auto& seen : api.requests()) {
        EXPECT_EQ(seen.header("Authorization"), "Bearer late") << seen.path;
        EXPECT_EQ(seen.header("X-Late"), "1") << seen.path;
        EXPECT_EQ(seen.header("Accept"), "*/*") << seen.path;
    }
    EXPECT_FALSE(elsewhere.requests().at(0).has_header("Authorization"));
    // On the other origin only Authorization is dropped, so a plain late header like X-Late still
    // arrives.
    EXPECT_EQ(elsewhere.requests().at(0).header("X-Late"), "1");
}

// A late header that fails, or would split the request, stops it before
// anything is sent; a failure comes back as it is.
TEST(HttpClientTest, LateHeadersThatFailSendNothing) {
    FakeServer server; // no routes: any request that arrives fails the test
    Client client;
    const std::string what = "Get \"" + server.url() + "/x\": ";
    struct Case {
        Result<Headers> late;
        std::string err;
    } cases[] = {
        {fail(Error("apiclient: not authenticated", ErrorId::not_authenticated)),
         "apiclient: not authenticated"},
        {Headers{{"Authorization", "Bearer a\r\nX-Evil: 1"}},
         what + "header Authorization holds CR, LF or NUL"},
        {Headers{{"Bad Name", "1"}}, what + "invalid header name"},
    };
    for (const auto& c : cases) {
        Request req{"GET", server.url() + "/x", {}, {}};
        // An error from the callback is returned as it is, without the method and URL prefix,
        // while bad late headers get the same checks and messages as the request's own.
        req.late_headers = [&] { return c.late; };
        auto resp = client.Do(Context::background(), req);
        ASSERT_FALSE(resp) << c.err;
        EXPECT_EQ(resp.error().message(), c.err);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, StreamsAcceptedBodiesToASink) {
    FakeServer server;
    std::string big(300000, 'x');
    server.on("GET", "/file", FakeResponse{200, big, "application/octet-stream"});
    server.on("GET", "/missing", FakeResponse{404, "no such file", "text/plain"});
    Client client;
    std::string collected;
    std::vector<int> seen;
    // accept sees the status and headers first and decides whether the body goes to write; write
    // then receives the body in chunks.
    BodySink sink{.accept =
                      [&](int status, const Headers& headers) {
                          seen.push_back(status);
                          // Wrapped in a Response only to reuse its header lookup; Content-Length
                          // is visible before any body arrives.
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
    // An accepted body goes only to the sink, so the Response body stays empty.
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

TEST(HttpClientTest, SameOriginRequestsRefuseRedirectsElsewhere) {
    FakeServer elsewhere; // no routes: nothing may arrive there
    FakeServer api;
    api.on("POST", "/token",
           FakeResponse{307, "", "text/plain", {{"Location", elsewhere.url() + "/collect"}}});
    // A relative Location stays on the api origin, so this redirect is followed.
    api.on("POST", "/moved", FakeResponse{308, "", "text/plain", {{"Location", "/token-2"}}});
    api.on("POST", "/token-2", FakeResponse{200, "issued"});

    Client client;
    // With Redirects::same_origin, a redirect to another origin fails the whole request instead of
    // carrying the body there.
    Request req{"POST", api.url() + "/token", {}, std::string("secret"), Redirects::same_origin};
    auto resp = client.Do(Context::background(), req);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), "Post \"" + api.url() +
                                          "/token\": refused to follow a redirect to another "
                                          "origin (" +
                                          elsewhere.url() + ")");
    EXPECT_TRUE(elsewhere.requests().empty());

    req.url = api.url() + "/moved";
    resp = client.Do(Context::background(), req);
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->body, "issued");
    // The 308 repeats the POST with its body, so the same-origin target receives "secret" again.
    EXPECT_EQ(api.requests("POST", "/token-2").at(0).body, "secret");
}

// Zeros, gzip-compressed: a small answer that unpacks to `size` bytes.
std::string gzipZeros(std::size_t size) {
    // Feeds zeros through httplib's gzip compressor in 64 KiB blocks and flags the last block so
    // the stream is finished; 4 MiB takes 64 full blocks.
    httplib::detail::gzip_compressor gzip;
    std::string packed;
    const std::string block(64 * 1024, '\0');
    for (std::size_t done = 0; done < size; done += block.size()) {
        // Trims the final block when size is not a multiple of 64 KiB.
        std::size_t n = std::min(block.size(), size - done);
        gzip.compress(block.data(), n, done + n == size, [&](const char* data, std::size_t len) {
            packed.append(data, len);
            return true;
        });
    }
    return packed;
}

TEST(HttpClientTest, BodiesHeldInMemoryStopAtTheLimit) {
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    const std::string bomb = gzipZeros(4 * kLimit);
    // The packed bomb stays far under the limit, so only unpacking can push it past 1 MiB.
    ASSERT_LT(bomb.size(), kLimit / 16);
    FakeServer server;
    server.on("GET", "/bomb",
              FakeResponse{200, bomb, "application/octet-stream", {{"Content-Encoding", "gzip"}}});
    server.on(
        "GET", "/endless",
        FakeResponse{
            200, "", "application/octet-stream", {}, [](std::size_t, httplib::DataSink& sink) {
                // Writes 64 KiB blocks for as long as the sink takes them, so the body has no end
                // and no declared length.
                const std::string block(64 * 1024, ' ');
                return sink.write(block.data(), block.size());
            }});
    server.on("GET", "/fits", FakeResponse{200, std::string(kLimit, 'x'), "text/plain"});

    // The second argument caps bodies held in memory at 1 MiB; /fits is exactly that size and must
    // still pass.
    Client client(10s, kLimit);
    for (std::string path : {"/bomb", "/endless"}) {
        auto resp = client.Do(Context::background(), Request{"GET", server.url() + path, {}, {}});
        ASSERT_FALSE(resp) << path;
        // The unpacked bomb and the endless stream are cut off with the same message.
        EXPECT_EQ(resp.error().message(),
                  "Get \"" + server.url() + path + "\": response body larger than 1 MiB");
    }
    auto fits = client.Do(Context::background(), Request{"GET", server.url() + "/fits", {}, {}});
    ASSERT_TRUE(fits) << fits.error().message();
    EXPECT_EQ(fits->body.size(), kLimit);

    // A streamed body is the caller's to keep or not: no limit.
    std::size_t streamed = 0;
    BodySink sink{.accept = [](int status, const Headers&) { return status == 200; },
                  .write = [&](std::string_view chunk) -> Status {
                      streamed += chunk.size();
                      return {};
                  }};
    auto resp =
        client.Do(Context::background(), Request{"GET", server.url() + "/bomb", {}, {}}, &sink);
    ASSERT_TRUE(resp) << resp.error().message();
    // Through a sink the bomb arrives fully unpacked, 4 MiB, past the memory limit.
    EXPECT_EQ(streamed, 4 * kLimit);
}

} // namespace
} // namespace quon::pkg::http
