// The HTTP debug log: one block per exchange, credentials never shown.
#include "pkg/http/debug_log.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "support/fake_server.hpp"

namespace quon::pkg::http {
namespace {

using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;

// Sends requests with the process's debug log going to `log`.
class DebugLogTest : public ::testing::Test {
  protected:
    // SetDebugLog installs a process-wide stream, so each test installs its own and the destructor
    // removes it before log is destroyed.
    DebugLogTest() { SetDebugLog(&log); }
    ~DebugLogTest() override { SetDebugLog(nullptr); }

    // Every request goes through the fixture's single client with a background context.
    Result<Response> send(Request req) { return client.Do(Context::background(), req); }

    // The lines of the log, each without its line feed.
    std::vector<std::string> lines() const {
        // getline drops each line feed, and a final line without one is still returned.
        std::vector<std::string> out;
        std::istringstream in(log.str());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    bool has_line(const std::string& want) const {
        for (const auto& line : lines())
            if (line == want) return true;
        return false;
    }

    // Declared first, so it is destroyed last, after the server and client that write to it.
    std::ostringstream log;
    FakeServer server;
    Client client; // closed before the server, which waits for open connections
};

TEST_F(DebugLogTest, OneBlockWithRequestAnswerTimeAndSize) {
    server.on("POST", "/api/v1/auth/cli/token",
              FakeResponse{200,
                           R"({"access_token":"acc-SECRET","expires_in":3600,)"
                           R"("refresh_token":"ref-SECRET","scope":"calls:read"})",
                           "application/json",
                           {{"Set-Cookie", "session=cookie-SECRET"}, {"X-Request-Id", "r1"}}});
    // Secrets sit in the query, Authorization, Cookie, JSON body and response headers and body,
    // each tagged SECRET, so one search proves none reached the log.
    auto resp = send(Request{"POST",
                             server.url() + "/api/v1/auth/cli/token?state=s1&code=query-SECRET",
                             {{"Content-Type", "application/json"},
                              {"Authorization", "Bearer bearer-SECRET"},
                              {"Cookie", "c=cookie-SECRET"}},
                             std::string(R"({"code":"code-SECRET","code_verifier":"ver-SECRET",)"
                                         R"("grant_type":"authorization_code"})")});
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(log.str().find("SECRET"), std::string::npos) << log.str();

    const auto all = lines();
    ASSERT_GE(all.size(), 10u) << log.str();
    // The block opens with a * line giving the method and full URL, followed by > lines for the
    // request and < lines for the answer; only the code query parameter is replaced.
    EXPECT_EQ(all.front(),
              "* POST " + server.url() + "/api/v1/auth/cli/token?state=s1&code=[redacted]");
    EXPECT_EQ(all[1], "> POST /api/v1/auth/cli/token?state=s1&code=[redacted] HTTP/1.1");
    EXPECT_TRUE(has_line("> Authorization: [redacted]")) << log.str();
    EXPECT_TRUE(has_line("> Cookie: [redacted]")) << log.str();
    EXPECT_TRUE(has_line("> Content-Type: application/json")) << log.str();
    // JSON bodies are redacted by key: code and code_verifier are replaced while grant_type keeps
    // its value.
    EXPECT_TRUE(has_line(R"(> {"code":"[redacted]","code_verifier":"[redacted]",)"
                         R"("grant_type":"authorization_code"})"))
        << log.str();
    EXPECT_TRUE(has_line("< HTTP/1.1 200 OK")) << log.str();
    EXPECT_TRUE(has_line("< Set-Cookie: [redacted]")) << log.str();
    EXPECT_TRUE(has_line("< X-Request-Id: r1")) << log.str();
    EXPECT_TRUE(has_line(R"(< {"access_token":"[redacted]","expires_in":3600,)"
                         R"("refresh_token":"[redacted]","scope":"calls:read"})"))
        << log.str();
    // The server may compress: the size on the wire, and what it unpacked to.
    EXPECT_TRUE(all.back().starts_with("* done after ")) << all.back();
    // The unpacked count appears only when the server compressed, and then it matches the body
    // size.
    EXPECT_TRUE(all.back().ends_with(" bytes received") ||
                all.back().ends_with(" bytes received (" + std::to_string(resp->body.size()) +
                                     " bytes unpacked)"))
        << all.back();
}

TEST_F(DebugLogTest, FormBodiesAreRedactedToo) {
    server.on("POST", "/token",
              FakeResponse{400, "error=invalid_grant&code=echo-SECRET",
                           "application/x-www-form-urlencoded"});
    auto resp = send(Request{
        "POST",
        server.url() + "/token",
        {{"Content-Type", "application/x-www-form-urlencoded"}},
        std::string("grant_type=refresh_token&refresh_token=r-SECRET&client_secret=c-SECRET")});
    // A 400 answer still succeeds, because Do returns non-2xx responses instead of failing.
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(log.str().find("SECRET"), std::string::npos) << log.str();
    // Form fields are redacted by name in both directions.
    EXPECT_TRUE(
        has_line("> grant_type=refresh_token&refresh_token=[redacted]&client_secret=[redacted]"))
        << log.str();
    EXPECT_TRUE(has_line("< error=invalid_grant&code=[redacted]")) << log.str();
}

TEST_F(DebugLogTest, RedirectIsAnExchangeOfItsOwn) {
    // The 302 gets its own block, and its Location is redacted like a query.
    server.on("GET", "/old",
              FakeResponse{302, "moved", "text/plain", {{"Location", "/new?code=loc-SECRET"}}});
    server.on("GET", "/new", FakeResponse{200, "[1,2]"});
    auto resp = send(Request{"GET", server.url() + "/old", {}, {}});
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->body, "[1,2]");

    std::vector<std::string> starts;
    for (const auto& line : lines())
        if (line.starts_with("* GET ") || line.starts_with("* done")) starts.push_back(line);
    // Two exchanges, each with a start and a done line, make four.
    ASSERT_EQ(starts.size(), 4u) << log.str();
    EXPECT_EQ(starts[0], "* GET " + server.url() + "/old");
    EXPECT_TRUE(starts[1].starts_with("* done after ")) << starts[1];
    EXPECT_EQ(starts[2], "* GET " + server.url() + "/new?code=[redacted]");
    EXPECT_TRUE(has_line("< HTTP/1.1 302 Found")) << log.str();
    EXPECT_TRUE(has_line("< HTTP/1.1 200 OK")) << log.str();
    EXPECT_TRUE(has_line("< [1,2]")) << log.str();
    EXPECT_TRUE(has_line("< Location: /new?code=[redacted]")) << log.str();
    EXPECT_EQ(log.str().find("SECRET"), std::string::npos) << log.str();
}

TEST_F(DebugLogTest, BodiesShownOnlyWhenTextAndAtMost4KiB) {
    // Repeated quoted digits grow the JSON past 10000 bytes, so the shown body must be cut.
    std::string big = "{\"items\":[";
    while (big.size() < 10000)
        big += "\"0123456789\",";
    big += "\"end\"]}";
    server.on("GET", "/big", FakeResponse{200, big});
    server.on("GET", "/audio", FakeResponse{200, std::string(5000, '\x1b'), "audio/wav"});
    server.on("GET", "/term", FakeResponse{200, "line 1\n\x1b]0;title\x07\n", "text/plain"});

    ASSERT_TRUE(send(Request{"GET", server.url() + "/big", {}, {}}));
    std::string shown;
    for (const auto& line : lines())
        if (line.starts_with("< {")) shown = line.substr(2);
    // Only the first kDebugBodyBytes, 4096, appear on one line, followed by a note giving the full
    // size.
    EXPECT_EQ(shown, big.substr(0, kDebugBodyBytes));
    EXPECT_TRUE(has_line("* response body cut: first 4096 of " + std::to_string(big.size()) +
                         " bytes shown"))
        << log.str();

    log.str("");
    ASSERT_TRUE(send(Request{"GET", server.url() + "/audio", {}, {}}));
    // A body that is not text shows only its size and content type, so none of the 5000 ESC bytes
    // appear.
    EXPECT_TRUE(has_line("* response body of 5000 bytes (audio/wav) not shown")) << log.str();
    EXPECT_EQ(log.str().find('\x1b'), std::string::npos);

    log.str("");
    ASSERT_TRUE(send(Request{"GET", server.url() + "/term", {}, {}}));
    EXPECT_TRUE(has_line("< line 1")) << log.str();
    // Control bytes in a shown text body are written in caret form, ESC as ^[ and BEL as ^G, while
    // line feeds still split lines.
    EXPECT_TRUE(has_line("< ^[]0;title^G")) << log.str();
}

TEST_F(DebugLogTest, FailureEndsTheBlock) {
    // The connection to port 1 fails, so the block ends with a failed line carrying the error
    // message instead of done.
    auto resp = send(Request{"GET", "http://127.0.0.1:1/x", {}, {}});
    ASSERT_FALSE(resp);
    const auto all = lines();
    ASSERT_GE(all.size(), 2u) << log.str();
    EXPECT_EQ(all.front(), "* GET http://127.0.0.1:1/x");
    EXPECT_TRUE(all.back().starts_with("* failed after ")) << all.back();
    EXPECT_TRUE(all.back().ends_with(resp.error().message())) << all.back();
}

TEST_F(DebugLogTest, NothingWithoutALog) {
    server.on("GET", "/x", FakeResponse{200, "{}"});
    // With the log removed before the request, nothing is written, even though the stream itself
    // still exists.
    SetDebugLog(nullptr);
    ASSERT_TRUE(send(Request{"GET", server.url() + "/x", {}, {}}));
    EXPECT_EQ(log.str(), "");
}

} // namespace
} // namespace quon::pkg::http
