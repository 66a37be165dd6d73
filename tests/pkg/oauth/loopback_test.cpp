#include "pkg/oauth/loopback.hpp"

#include "pkg/oauth/raw_socket.hpp"

#include <chrono>
#include <future>
#include <httplib.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quon::pkg::oauth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing;

// Only the parts of a response the assertions look at.
struct Reply {
    int status = 0;
    std::string content_type;
    std::string body;
};

// Returns nullopt when no response came back, such as after a refused connection or a read
// timeout.
std::optional<Reply> request(int port, const std::string& method, const std::string& target,
                             const std::string& body = "") {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    // Targets are sent exactly as written, like a browser following a redirect.
    client.set_url_encode(false);
    // Only POST sends a body, as a urlencoded form; any other method name is sent as a GET.
    httplib::Result res = method == "POST"
                              ? client.Post(target, body, "application/x-www-form-urlencoded")
                              : client.Get(target);
    if (!res) return std::nullopt;
    return Reply{res->status, res->get_header_value("Content-Type"), res->body};
}

// Returns null after a failed start, so callers can ASSERT on it; the error text is recorded by
// EXPECT_TRUE.
std::unique_ptr<Loopback> start(std::string_view state) {
    auto lb = StartLoopback(state);
    EXPECT_TRUE(lb) << lb.error().message();
    return lb ? std::move(*lb) : nullptr;
}

// Turns a result into "code X" or "error <message>", so one string comparison covers both kinds.
std::string outcome(const Result<std::string>& r) {
    return r ? "code " + *r : "error " + r.error().message();
}

TEST(LoopbackTest, RedirectUriNamesTheAssignedPortOn127001Only) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    EXPECT_GT(lb->Port(), 0);
    EXPECT_EQ(lb->URL(), "http://127.0.0.1:" + std::to_string(lb->Port()) + "/callback");

    int fd = connectTo("127.0.0.1", lb->Port());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    // Another loopback address reaches the same host but not this listener.
    EXPECT_EQ(connectTo("127.0.0.2", lb->Port()), -1);
}

TEST(LoopbackTest, OutcomesInRuleOrder) {
    const std::string success = "You're signed in.";
    struct Case {
        std::string name;
        std::string expected_state;
        std::string method;
        std::string target;
        std::string body;
        int status;
        std::string page_text;
        std::string result;
    };
    // The cases fix the order. A wrong or missing state beats everything, compared
    // case-sensitively. An error parameter comes next, then a missing code. A repeated key takes
    // its first value. The error text joins error and error_description with " — " even when the
    // description is empty. A POST body is ignored. An empty expected state skips the state check.
    const Case cases[] = {
        {"code", "st8", "GET", "/callback?state=st8&code=abc", "", 200, success, "code abc"},
        {"first value of a repeated key", "st8", "GET", "/callback?code=one&state=st8&code=two", "",
         200, success, "code one"},
        {"error beats code", "st8", "GET",
         "/callback?state=st8&code=abc&error=access_denied&error_description=User+said+no", "", 400,
         "Authorization failed", "error oauth: access_denied — User said no"},
        {"dash even without description", "st8", "GET", "/callback?state=st8&error=server_error",
         "", 400, "server_error — <", "error oauth: server_error — "},
        {"state mismatch beats error", "st8", "GET",
         "/callback?state=other&error=access_denied&code=abc", "", 400, "State mismatch",
         "error oauth: state mismatch"},
        {"missing state is a mismatch", "st8", "GET", "/callback?code=abc", "", 400,
         "State mismatch", "error oauth: state mismatch"},
        {"state must match exactly", "st8", "GET", "/callback?state=ST8&code=abc", "", 400,
         "State mismatch", "error oauth: state mismatch"},
        {"missing code", "st8", "GET", "/callback?state=st8", "", 400, "Missing code",
         "error oauth: missing code in callback"},
        {"any method; only the query counts", "st8", "POST", "/callback?code=abc",
         "state=st8&code=abc", 400, "State mismatch", "error oauth: state mismatch"},
        {"POST with a good query", "st8", "POST", "/callback?state=st8&code=xyz", "", 200, success,
         "code xyz"},
        {"no expected state", "", "GET", "/callback?code=abc", "", 200, success, "code abc"},
    };
    // Each case gets a fresh listener, since the first redirect ends a listener's wait.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lb = start(c.expected_state);
        ASSERT_TRUE(lb);
        // Waiting already, as the login command is: the page must still reach
        // the browser although Wait returns and shuts down meanwhile.
        auto waited =
            std::async(std::launch::async, [&] { return lb->Wait(Context::background(), 5s); });
        auto reply = request(lb->Port(), c.method, c.target, c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->content_type, "text/html; charset=utf-8");
        EXPECT_NE(reply->body.find(c.page_text), std::string::npos) << reply->body;
        EXPECT_EQ(outcome(waited.get()), c.result);
    }
}

TEST(LoopbackTest, ErrorPageShowsMarkupAsText) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    // encode_query_param percent-encodes the description, and the error value is written
    // pre-encoded, so both arrive as markup once decoded.
    auto reply = request(
        lb->Port(), "GET",
        "/callback?state=s&error=%3Cb%3Ebad%3C%2Fb%3E&error_description=" +
            httplib::detail::encode_query_param("<script>alert(\"x\")</script> & 'quotes'"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.find("<script>"), std::string::npos);
    EXPECT_EQ(reply->body.find("<b>"), std::string::npos);
    // The page shows quotes as numeric entities and '<', '>' and '&' as named ones.
    EXPECT_NE(reply->body.find("<p>&lt;b&gt;bad&lt;/b&gt; — &lt;script&gt;alert(&#34;x&#34;)&lt;/"
                               "script&gt; &amp; &#39;quotes&#39;</p>"),
              std::string::npos)
        << reply->body;
    // The error value itself carries the raw text; only the page escapes it.
    EXPECT_EQ(outcome(lb->Wait(Context::background(), 1s)),
              "error oauth: <b>bad</b> — <script>alert(\"x\")</script> & 'quotes'");
}

// No Wait is pending here: the outcome of the first redirect is kept until a later Wait returns
// it, and the second request still gets its own error page.
TEST(LoopbackTest, FirstRedirectWinsAndLaterOnesStillGetAPage) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    auto first = request(lb->Port(), "GET", "/callback?state=s&code=one");
    auto second = request(lb->Port(), "GET", "/callback?state=wrong");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(second->status, 400);
    EXPECT_NE(second->body.find("State mismatch"), std::string::npos);
    EXPECT_EQ(outcome(lb->Wait(Context::background(), 1s)), "code one");
}

TEST(LoopbackTest, OtherPathsGet404AndDoNotEndTheWait) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    // Only the exact /callback path counts. A trailing slash, another file or a longer name gets a
    // plain-text 404, and the wait goes on.
    for (std::string target : {"/", "/callback/", "/favicon.ico", "/callbackx?state=s&code=c"}) {
        auto reply = request(lb->Port(), "GET", target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->content_type, "text/plain; charset=utf-8");
        EXPECT_EQ(reply->body, "404 page not found\n");
    }
    ASSERT_TRUE(request(lb->Port(), "GET", "/callback?state=s&code=late"));
    EXPECT_EQ(outcome(lb->Wait(Context::background(), 1s)), "code late");
}

// Wait gives up within a second after its timeout and closes the listener, so the port then
// refuses connections.
TEST(LoopbackTest, WaitTimesOutAndClosesThePort) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    auto started = Clock::now();
    auto r = lb->Wait(Context::background(), 1s);
    auto elapsed = Clock::now() - started;
    EXPECT_EQ(outcome(r), "error oauth: timed out waiting for browser callback");
    EXPECT_GE(elapsed, 1s);
    EXPECT_LT(elapsed, 2s);
    EXPECT_EQ(connectTo("127.0.0.1", lb->Port()), -1);
}

// A zero timeout does not end Wait at once: it waits until the cancel 100 ms later and must return
// with the canceled error within 400 ms, with the port closed.
TEST(LoopbackTest, CancellationEndsTheWaitPromptly) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    auto ctx = Context::background().with_cancel();
    std::thread interrupt([&] {
        std::this_thread::sleep_for(100ms);
        ctx.cancel();
    });
    auto started = Clock::now();
    auto r = lb->Wait(ctx, 0s);
    auto elapsed = Clock::now() - started;
    interrupt.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorId::canceled));
    EXPECT_EQ(r.error().message(), "context canceled");
    EXPECT_LT(elapsed, 400ms);
    EXPECT_EQ(connectTo("127.0.0.1", lb->Port()), -1);
}

TEST(LoopbackTest, ATabConnectedBeforeShutdownStillGetsItsPage) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    // A second tab (or a browser's spare connection) that has not sent its
    // request by the time the first redirect ends the wait.
    int second_tab = connectTo("127.0.0.1", lb->Port());
    ASSERT_GE(second_tab, 0);
    auto waited =
        std::async(std::launch::async, [&] { return lb->Wait(Context::background(), 5s); });
    auto first = request(lb->Port(), "GET", "/callback?state=s&code=one");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // The shutdown is under way once new connections are refused.
    for (int fd; (fd = connectTo("127.0.0.1", lb->Port())) >= 0;) {
        ::close(fd);
        std::this_thread::sleep_for(1ms);
    }
    // This connection was accepted before the shutdown, so its request is still served with a
    // success page, although the outcome stays the first code.
    ASSERT_TRUE(sendAll(second_tab, "GET /callback?state=s&code=two HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto page = readToEnd(second_tab);
    ::close(second_tab);
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
    EXPECT_NE(page.find("You're signed in."), std::string::npos);
    EXPECT_EQ(outcome(waited.get()), "code one");
}

// One connection sends nothing and the other an unfinished head. Close blocks for the grace, then
// drops both without a reply, so each read ends empty.
TEST(LoopbackTest, ShutdownCutsOffSilentAndStalledConnectionsAfterTheGrace) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    int silent = connectTo("127.0.0.1", lb->Port());
    int stalled = connectTo("127.0.0.1", lb->Port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(sendAll(stalled, "GET /callback?state=s&code=c HTTP/1.1\r\nHost: x\r\n"));
    auto started = Clock::now();
    lb->Close();
    auto elapsed = Clock::now() - started;
    // The 2-second grace, not the 5-second header limit.
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_EQ(readToEnd(silent), "");
    EXPECT_EQ(readToEnd(stalled), "");
    lb->Close(); // a second shutdown is a no-op
    ::close(silent);
    ::close(stalled);
}

TEST(LoopbackTest, IdleConnectionsAndHugeBodiesDoNotHoldUpTheCallback) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    std::vector<int> idle;
    // 200 connections that never send a request.
    for (int i = 0; i < 200; ++i) {
        idle.push_back(connectTo("127.0.0.1", lb->Port()));
        ASSERT_GE(idle.back(), 0);
    }
    // Requests that announce 20 GB bodies and send none: each is answered
    // from its head alone, without waiting for (or reading) the body.
    std::vector<int> uploads;
    for (int i = 0; i < 8; ++i) {
        uploads.push_back(connectTo("127.0.0.1", lb->Port()));
        ASSERT_TRUE(sendAll(uploads.back(), "POST /upload HTTP/1.1\r\nHost: x\r\n"
                                            "Content-Length: 21474836480\r\n\r\n"));
    }
    for (int fd : uploads) {
        EXPECT_TRUE(readToEnd(fd).starts_with("HTTP/1.1 404 Not Found\r\n"));
        ::close(fd);
    }

    // The browser's redirect gets its page well inside the 5 seconds any
    // of the other connections may take to send a head.
    httplib::Client browser("127.0.0.1", lb->Port());
    browser.set_read_timeout(4s);
    auto page = browser.Get("/callback?state=s&code=real");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // Silent connections made room for the later ones, oldest first.
    EXPECT_EQ(readToEnd(idle.front()), "");
    for (int fd : idle)
        ::close(fd);
    // The outcome is still the real redirect, despite the idle connections and the refused
    // uploads.
    EXPECT_EQ(outcome(lb->Wait(Context::background(), 1s)), "code real");
}

// The head arrives in two parts 3 s apart. The server still gives up about 5 s after accepting,
// between 4.5 and 6.5 s, so the clock does not restart with each read.
TEST(LoopbackTest, HeadersMustArriveWithinTheReadLimit) {
    auto lb = start("s");
    ASSERT_TRUE(lb);
    auto started = Clock::now();
    int stalled = connectTo("127.0.0.1", lb->Port());
    ASSERT_GE(stalled, 0);
    // A trickle does not buy more time: the limit counts from acceptance.
    ASSERT_TRUE(sendAll(stalled, "GET /callback HTTP/1.1\r\n"));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(sendAll(stalled, "Host: x\r\n"));
    readToEnd(stalled); // the server gives up, with or without an answer, and closes
    auto elapsed = Clock::now() - started;
    EXPECT_GE(elapsed, 4500ms);
    EXPECT_LT(elapsed, 6500ms);
    ::close(stalled);
}

} // namespace
} // namespace quon::pkg::oauth
