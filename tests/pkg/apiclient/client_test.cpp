/*
 * Unit tests of the API client, run against an in-process FakeServer and an in-memory keyring.
 * ClientFixture stores one token under the server's host key and builds a Client for that host
 * with a trailing "//". Most tests then call DoJSON, DoJSONText or DoText and inspect both the
 * result and the requests the server recorded. The cases cover a single refresh after a 401,
 * keeping the stored token when a refresh fails, sending no request and no bearer header where
 * there is no token or the origin is a different one, normalising the host, the size limits on
 * decoded and streamed answers, and the wording of decodeError.
 */
#include "pkg/apiclient/client.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "support/fake_keyring.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::apiclient {
namespace {

using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;
using tokenstore::Clock;
using tokenstore::Token;

// A client for the fake server over an in-memory keyring holding one token.
struct ClientFixture {
    // The default token expires now and has scope calls:read, so a test can tell whether a refresh
    // kept the old scope. XDG_CONFIG_HOME is set first, so any path under the config home resolves
    // inside dir.
    explicit ClientFixture(const std::string& host,
                           Token token = {"tok-old", "ref-old", Clock::now(), "calls:read"}) {
        env.set("XDG_CONFIG_HOME", dir.str());
        auto keyring = std::make_unique<tokenstore::testing::FakeKeyring>();
        store = std::make_unique<tokenstore::Store>(nullptr, std::move(keyring));
        auto st = store->Set(HostKey(host), &token);
        EXPECT_TRUE(st.has_value());
        // The host carries a trailing "//", so every test that uses the fixture also checks that
        // the client trims it: the token stored under HostKey(host) must still be found.
        auto c = Client::New(host + "//", "quon-cli/test", nullptr, store.get());
        EXPECT_TRUE(c.has_value());
        client = std::move(*c);
    }

    // Declared in this order so they are destroyed in reverse: the client before the store it
    // points to, and the environment restored before the directory is removed.
    quon::testing::TempDir dir;
    quon::testing::ScopedEnv env;
    std::unique_ptr<tokenstore::Store> store;
    std::unique_ptr<Client> client;
};

// Answers 200 with ok_body only for the bearer tok-new and 401 otherwise. The first request, made
// with tok-old, therefore fails, and only a retry after a refresh can succeed.
FakeServer::Handler rejectOld(std::string ok_body = R"({"ok":true})") {
    return [ok_body](const RecordedRequest& req) {
        if (req.header("Authorization") == "Bearer tok-new") return FakeResponse{200, ok_body};
        return FakeResponse{401, R"({"error":"unauthorized"})"};
    };
}

TEST(ClientTest, RefreshesOnceOn401AndRetriesWithTheNewToken) {
    FakeServer srv;
    srv.on("GET", "/api/v1/things", rejectOld());
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{200, R"({"access_token":"tok-new","refresh_token":"ref-new",)"
                             R"("expires_in":3600,"scope":""})"});
    ClientFixture fx(srv.url());
    auto before = Clock::now();
    nlohmann::json out;
    // Expected trace: the GET with tok-old gets a 401, then one POST to the token endpoint carries
    // ref-old, then the same GET with tok-new gets a 200 whose body becomes out.
    auto st = fx.client->DoJSON(Context::background(), "GET", "/api/v1/things", nullptr, &out);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(out, nlohmann::json({{"ok", true}}));

    auto api = srv.requests("GET", "/api/v1/things");
    ASSERT_EQ(api.size(), 2u);
    EXPECT_EQ(api[0].header("Authorization"), "Bearer tok-old");
    EXPECT_EQ(api[1].header("Authorization"), "Bearer tok-new");
    auto token_reqs = srv.requests("POST", "/api/v1/auth/cli/token");
    ASSERT_EQ(token_reqs.size(), 1u);
    // The refresh sends the refresh token in a JSON body and no Authorization header, so the
    // rejected access token never goes to the token endpoint.
    EXPECT_EQ(token_reqs[0].body, R"({"grant_type":"refresh_token","refresh_token":"ref-old"})");
    EXPECT_FALSE(token_reqs[0].has_header("Authorization"));

    auto stored = fx.store->Get(HostKey(srv.url()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "tok-new");
    EXPECT_EQ(stored->refresh_token, "ref-new");
    EXPECT_EQ(stored->scope, "calls:read") << "an empty scope keeps the old one";
    // expires_in 3600 is counted from the time of the refresh, so expires_at must lie between
    // before+3599s and now+3600s; the bounds leave one second of slack.
    EXPECT_GE(stored->expires_at, before + std::chrono::seconds(3599));
    EXPECT_LE(stored->expires_at, Clock::now() + std::chrono::seconds(3600));
}

TEST(ClientTest, SecondRejectionIsAnApiError) {
    FakeServer srv;
    srv.on("DELETE", "/api/v1/things/1",
           FakeResponse{401, R"({"error":"unauthorized","error_description":"revoked"})"});
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{200, R"({"access_token":"tok-new","expires_in":60})"});
    ClientFixture fx(srv.url());
    // The refresh succeeds but the retry is rejected again. The client does not refresh a second
    // time, so exactly two DELETEs arrive and the second 401 becomes the error.
    auto st =
        fx.client->DoJSON(Context::background(), "DELETE", "/api/v1/things/1", nullptr, nullptr);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "api 401: unauthorized — revoked");
    EXPECT_EQ(srv.requests("DELETE", "/api/v1/things/1").size(), 2u);
}

TEST(ClientTest, FailedRefreshLeavesTheStoredToken) {
    // Each answer must count as a failed refresh: a 400, a 201 (anything other than 200), a 500,
    // and a 200 that lacks access_token. In all four cases both stored tokens stay as they were.
    for (FakeResponse answer : {FakeResponse{400, R"({"access_token":"tok-new"})"},
                                FakeResponse{201, R"({"access_token":"tok-new"})"},
                                FakeResponse{500, R"({"access_token":"tok-new"})"},
                                FakeResponse{200, R"({"refresh_token":"ref-new"})"}}) {
        FakeServer srv;
        srv.on("GET", "/api/v1/things", rejectOld());
        srv.on("POST", "/api/v1/auth/cli/token", answer);
        ClientFixture fx(srv.url());
        auto st =
            fx.client->DoJSON(Context::background(), "GET", "/api/v1/things", nullptr, nullptr);
        ASSERT_FALSE(st.has_value());
        EXPECT_TRUE(st.error().is(ErrorId::token_refresh_failed)) << answer.body;
        EXPECT_EQ(st.error().message(), "apiclient: token refresh failed; run `quon auth login`");
        auto stored = fx.store->Get(HostKey(srv.url()));
        EXPECT_EQ(stored->access_token, "tok-old");
        EXPECT_EQ(stored->refresh_token, "ref-old");
    }
}

TEST(ClientTest, RefreshWithoutRotationKeepsTheRefreshTokenAndScope) {
    FakeServer srv;
    srv.on("GET", "/api/v1/things", rejectOld());
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{200, R"({"access_token":"tok-new","expires_in":3600})"});
    ClientFixture fx(srv.url());
    ASSERT_TRUE(
        fx.client->DoJSON(Context::background(), "GET", "/api/v1/things", nullptr, nullptr));
    auto stored = fx.store->Get(HostKey(srv.url()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "tok-new");
    EXPECT_EQ(stored->refresh_token, "ref-old");
    EXPECT_EQ(stored->scope, "calls:read");
}

TEST(ClientTest, RefreshTokenNeverFollowsARedirectElsewhere) {
    FakeServer collector; // no routes: nothing may arrive there
    FakeServer srv;
    srv.on("GET", "/api/v1/things", rejectOld());
    srv.on("POST", "/api/v1/auth/cli/token",
           FakeResponse{307, "", "text/plain", {{"Location", collector.url() + "/collect"}}});
    ClientFixture fx(srv.url());
    auto st = fx.client->DoJSON(Context::background(), "GET", "/api/v1/things", nullptr, nullptr);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "apiclient: refresh: Post \"" + srv.url() +
                                        "/api/v1/auth/cli/token\": refused to follow a redirect "
                                        "to another origin (" +
                                        collector.url() + ")");
    EXPECT_TRUE(collector.requests().empty());
    EXPECT_EQ(fx.store->Get(HostKey(srv.url()))->refresh_token, "ref-old");
}

TEST(ClientTest, NoRefreshTokenFailsWithoutAsking) {
    FakeServer srv;
    srv.on("GET", "/api/v1/things", rejectOld());
    // With an empty refresh token the 401 ends in token_refresh_failed; no route serves the token
    // endpoint in this test.
    ClientFixture fx(srv.url(), Token{"tok-old", "", Clock::now(), ""});
    auto st = fx.client->DoJSON(Context::background(), "GET", "/api/v1/things", nullptr, nullptr);
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(st.error().is(ErrorId::token_refresh_failed));
}

TEST(ClientTest, EmptySuccessLeavesTheOutValue) {
    FakeServer srv;
    srv.on("POST", "/api/v1/things", [](const RecordedRequest& req) {
        EXPECT_EQ(req.body, R"({"a":"\u003cb\u003e"})");
        EXPECT_EQ(req.header("Content-Type"), "application/json");
        EXPECT_EQ(req.header("User-Agent"), "quon-cli/test");
        return FakeResponse{204, ""};
    });
    ClientFixture fx(srv.url());
    nlohmann::json body = {{"a", "<b>"}};
    // A 204 with an empty body must leave out as it was instead of resetting it to null.
    nlohmann::json out = {{"kept", 1}};
    auto st = fx.client->DoJSON(Context::background(), "POST", "/api/v1/things", &body, &out);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(out, nlohmann::json({{"kept", 1}}));
}

TEST(ClientTest, NoTokenMeansNoRequest) {
    quon::testing::TempDir dir;
    quon::testing::ScopedEnv env("XDG_CONFIG_HOME", dir.str());
    tokenstore::Store store(nullptr, std::make_unique<tokenstore::testing::FakeKeyring>());
    // Nothing listens there: a request would fail as a transport error.
    auto client = Client::New("http://127.0.0.1:9", "", nullptr, &store);
    ASSERT_TRUE(client.has_value());
    auto st = (*client)->DoJSON(Context::background(), "GET", "/x", nullptr, nullptr);
    ASSERT_FALSE(st.has_value());
    // The error is not_authenticated rather than a transport failure, which shows the token was
    // looked up before any connection could fail.
    EXPECT_TRUE(st.error().is(ErrorId::not_authenticated)) << st.error().message();
}

// The token is looked up while the connection is made: without one, the
// server that answers there still receives nothing.
TEST(ClientTest, NoTokenMeansNoRequestEvenWhereAServerListens) {
    FakeServer server; // no routes: any request that arrives fails the test
    quon::testing::TempDir dir;
    quon::testing::ScopedEnv env("XDG_CONFIG_HOME", dir.str());
    tokenstore::Store store(nullptr, std::make_unique<tokenstore::testing::FakeKeyring>());
    auto client = Client::New(server.url(), "", nullptr, &store);
    ASSERT_TRUE(client.has_value());
    // A relative path and an absolute URL on the same origin must fail in the same way, and
    // nothing may reach the server for either.
    for (auto path : {std::string("/x"), server.url() + "/x"}) {
        auto st = (*client)->DoJSON(Context::background(), "GET", path, nullptr, nullptr);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().message(), ErrNotAuthenticated().message()) << path;
    }
    EXPECT_TRUE(server.requests().empty());
}

// A keyring that takes its time is waited for when the request's headers
// are written, and the request carries its token; later requests use the
// token found then instead of asking the keyring again.
TEST(ClientTest, ASlowKeyringStillGivesTheRequestItsToken) {
    // Counts keyring reads and delays each one by 200 ms, so a lookup that raced the request would
    // show up as a missing or wrong header.
    struct SlowKeyring : tokenstore::testing::FakeKeyring {
        int reads = 0;
        Result<std::string> get(std::string_view service, std::string_view account) override {
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return FakeKeyring::get(service, account);
        }
    };
    FakeServer server;
    server.on("GET", "/api/v1/mine", FakeResponse{200, "{}"});
    quon::testing::TempDir dir;
    quon::testing::ScopedEnv env("XDG_CONFIG_HOME", dir.str());
    auto keyring = std::make_unique<SlowKeyring>();
    SlowKeyring& slow = *keyring;
    tokenstore::Store store(nullptr, std::move(keyring));
    Token token{"tok-slow", "", Clock::now() + std::chrono::hours(1), ""};
    ASSERT_TRUE(store.Set(HostKey(server.url()), &token));
    auto client = Client::New(server.url(), "", nullptr, &store);
    ASSERT_TRUE(client.has_value());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            (*client)->DoJSON(Context::background(), "GET", "/api/v1/mine", nullptr, nullptr));
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-slow");
    EXPECT_EQ(server.requests().at(1).header("Authorization"), "Bearer tok-slow");
    // Two requests but one keyring read: the token found for the first request is reused for the
    // second.
    EXPECT_EQ(slow.reads, 1);
}

TEST(ClientTest, BearerTokenOnlyToTheConfiguredOrigin) {
    FakeServer home, other;
    home.on("GET", "/api/v1/mine", FakeResponse{200, "{}"});
    other.on("GET", "/elsewhere", FakeResponse{200, "{}"});
    ClientFixture fx(home.url());
    ASSERT_TRUE(fx.client->DoJSON(Context::background(), "GET", home.url() + "/api/v1/mine",
                                  nullptr, nullptr));
    ASSERT_TRUE(fx.client->DoJSON(Context::background(), "GET", other.url() + "/elsewhere", nullptr,
                                  nullptr));
    // The fixture's tok-old goes only to the origin the client was built for; an absolute URL on
    // another server gets no Authorization header.
    EXPECT_EQ(home.requests()[0].header("Authorization"), "Bearer tok-old");
    EXPECT_FALSE(other.requests()[0].has_header("Authorization"));
}

TEST(ClientTest, HostWithoutSchemeIsHttps) {
    quon::testing::TempDir dir;
    quon::testing::ScopedEnv env("XDG_CONFIG_HOME", dir.str());
    tokenstore::Store store(nullptr, std::make_unique<tokenstore::testing::FakeKeyring>());
    struct Case {
        std::string host;
        std::string used;
    } cases[] = {
        {"api.acme.example//", "https://api.acme.example"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://api.acme.example/base/", "https://api.acme.example/base"},
    };
    for (const auto& c : cases) {
        auto client = Client::New(c.host, "", nullptr, &store);
        ASSERT_TRUE(client.has_value()) << c.host << ": " << client.error().message();
        EXPECT_EQ((*client)->Host(), c.used);
        EXPECT_EQ(HostKey((*client)->Host()), HostKey(c.host));
    }
    // Only the http and https schemes are accepted, and the message quotes the host as given.
    auto refused = Client::New("ftp://files.acme.example", "", nullptr, &store);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "invalid host \"ftp://files.acme.example\": not an http(s) URL");
}

// An answer a few MiB long whose tree would be many times larger is refused
// with an error instead of being built.
TEST(ClientTest, AnswerThatWouldDecodeTooLargeIsRefused) {
    // Builds 3<<20 = 3145728 bytes of ",{}" pieces, one empty object per piece. It is the number
    // of small values, not the length of the text, that would push the decoded tree past 64 MiB.
    std::string text = "{\"x\":[{}";
    text.reserve(3 << 20);
    while (text.size() < (3 << 20))
        text += ",{}";
    text += "]}";
    FakeServer srv;
    srv.on("GET", "/api/v1/calls/8", FakeResponse{200, text});
    srv.on("GET", "/api/v1/calls/9", FakeResponse{500, text});
    ClientFixture fx(srv.url());

    nlohmann::json out;
    auto st = fx.client->DoJSON(Context::background(), "GET", "/api/v1/calls/8", nullptr, &out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "apiclient: decode response: invalid JSON: the value would "
                                    "take more than 64 MiB once decoded");
    nlohmann::ordered_json ordered;
    // DoJSONText decoding into an ordered_json applies the same limit.
    st = fx.client->DoJSONText(Context::background(), "GET", "/api/v1/calls/8", nullptr, &ordered);
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(st.error().message().starts_with("apiclient: decode response: invalid JSON: the "
                                                 "value would take more"))
        << st.error().message();

    // An error answer of that kind is reported by its text.
    st = fx.client->DoJSON(Context::background(), "GET", "/api/v1/calls/9", nullptr, &out);
    ASSERT_FALSE(st.has_value());
    // For a 500 the body is not decoded into a tree; the message is the status line followed by
    // the raw text.
    EXPECT_TRUE(st.error().message().starts_with("api 500 Internal Server Error: {\"x\":[{},{}"));
}

// An answer collected for a progress display, a bulk transfer, may take
// eight times the limit of other answers, and no more however long it runs.
TEST(ClientTest, ProgressAnswersObeyTheBulkLimit) {
    FakeServer srv;
    FakeResponse endless;
    // The stream callback writes 4096 bytes on every call and never ends, so only the size limit
    // can stop the transfer.
    endless.stream = [](std::size_t, httplib::DataSink& sink) {
        const std::string piece(4096, 'x');
        return sink.write(piece.data(), piece.size());
    };
    srv.on("GET", "/api/v1/export", endless);
    srv.on("GET", "/api/v1/small", FakeResponse{200, std::string(1000, 'y')});
    srv.on("GET", "/api/v1/large", FakeResponse{200, std::string(100 * 1024, 'z')});
    ClientFixture fx(srv.url());
    // A second client over the fixture's store, whose http::Client has a 64 KiB ordinary limit.
    // The bulk limit for answers with progress is eight times that, 524288 bytes, which is the
    // number in the expected error.
    auto client = Client::New(srv.url(), "quon-cli/test",
                              std::make_unique<http::Client>(std::chrono::seconds(30), 64 * 1024),
                              fx.store.get());
    ASSERT_TRUE(client.has_value());

    // The value -2 is one that neither callback would report, so a total callback that never ran
    // fails the check below.
    std::int64_t announced = -2;
    std::size_t counted = 0;
    Client::ReceiveProgress progress{[&](std::int64_t total) { announced = total; },
                                     [&](std::size_t n) { counted += n; }};
    auto text =
        (*client)->DoText(Context::background(), "GET", "/api/v1/export", nullptr, progress);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(),
              "Get \"" + srv.url() + "/api/v1/export\": response body larger than 524288 bytes");
    // The counted bytes never exceed 512 KiB, because the transfer is cut off at the limit.
    EXPECT_LE(counted, 512u * 1024);

    // Over the usual limit, within the bulk one.
    text = (*client)->DoText(Context::background(), "GET", "/api/v1/large", nullptr, progress);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(text->size(), 100u * 1024);
    // Without a progress argument the ordinary 64 KiB limit applies, so the 100 KiB answer fails.
    auto plain = (*client)->DoText(Context::background(), "GET", "/api/v1/large", nullptr);
    ASSERT_FALSE(plain.has_value());

    // Reset because the earlier calls already added their bytes to counted.
    counted = 0;
    text = (*client)->DoText(Context::background(), "GET", "/api/v1/small", nullptr, progress);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(*text, std::string(1000, 'y'));
    // Unknown (-1) when the server compressed the answer.
    EXPECT_TRUE(announced == 1000 || announced == -1) << announced;
    EXPECT_EQ(counted, 1000u);
}

TEST(DecodeErrorTest, ThreeForms) {
    struct Case {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {403, R"({"error":"forbidden","error_description":"missing scope"})",
         "api 403: forbidden — missing scope"},
        {403, R"({"error":"forbidden"})", "api 403: forbidden"},
        {403, R"({"error":"forbidden","error_description":7})", "api 403: forbidden"},
        {500, "oops\n", "api 500 Internal Server Error: oops"},
        {404, "", "api 404 Not Found: "},
        {400, R"({"error":""})", R"(api 400 Bad Request: {"error":""})"},
        {502, R"(["error"])", R"(api 502 Bad Gateway: ["error"])"},
        {599, " x ", "api 599 : x"},
    };
    // A JSON object whose error is a non-empty string gives "api N: error", with " — description"
    // added only when error_description is a string. Any other body gives "api N Reason: body",
    // with the body trimmed. The unknown status 599 leaves the reason empty, giving "api 599 : x".
    for (const auto& c : cases)
        EXPECT_EQ(decodeError(c.status, c.body).message(), c.text) << c.body;
}

} // namespace
} // namespace quon::pkg::apiclient
