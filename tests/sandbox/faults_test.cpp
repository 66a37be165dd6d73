/*
 * Drives the sandbox's fault-injection endpoint /__sandbox/faults and its request log
 * /__sandbox/requests; both are called without a token. Rules, posted as one object or as an
 * array, match requests by path and optionally method. A rule can replace the answer with a status
 * and body, cut the connection after some bytes, add a delay, or hang. "times" limits how often a
 * rule fires, and 0 means it never runs out. DELETE removes every rule.
 */
#include <chrono>
#include <future>

#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxFaultsTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    // The ASSERT inside this void helper returns only from the helper. A failed install is
    // reported, but the calling test keeps running.
    void fault(const json& rules) {
        auto r = client().Post("/__sandbox/faults", rules.dump(), "application/json");
        ASSERT_EQ(r->status, 200) << r->body;
    }
    std::string token;
};

// The rule fires for two matching GETs and then runs out, so the third answer is the real 200. Its
// text body is sent as UTF-8 plain text.
TEST_F(SandboxFaultsTest, StatusFaultAppliesToMatchingRequestsTheGivenNumberOfTimes) {
    fault(json::array({{{"path", "/api/v1/auth/profile"},
                        {"method", "GET"},
                        {"status", 503},
                        {"body", "down for maintenance"},
                        {"times", 2}}}));
    EXPECT_EQ(get("/api/v1/campaigns", token)->status, 200); // other path untouched
    for (int i = 0; i < 2; ++i) {
        auto r = get("/api/v1/auth/profile", token);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(r->body, "down for maintenance");
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(get("/api/v1/auth/profile", token)->status, 200);
}

TEST_F(SandboxFaultsTest, DefaultBodyIsABackendErrorAndDeleteClearsRules) {
    // Without a body, the fault answers with a JSON error "injected_fault". The rule for
    // /api/v1/campaigns also catches /api/v1/campaigns/3, so it matches paths below the one given.
    fault({{"path", "/api/v1/campaigns"}, {"status", 500}, {"times", 0}});
    auto r = get("/api/v1/campaigns/3", token);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(body(r)["error"], "injected_fault");
    EXPECT_EQ(get("/api/v1/campaigns", token)->status, 500); // times 0: no end

    ASSERT_EQ(client().Delete("/__sandbox/faults")->status, 200);
    EXPECT_EQ(get("/api/v1/campaigns", token)->status, 200);
}

// The status line and headers arrive, but the body stops after 10 bytes, so httplib reports a Read
// error.
TEST_F(SandboxFaultsTest, CutOffSendsHeadersThenDropsTheConnection) {
    fault({{"path", "/api/v1/campaigns"}, {"cut_after_bytes", 10}});
    auto r = get("/api/v1/campaigns", token);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), httplib::Error::Read);

    // Seen on the wire: the status line and a Content-Length beyond what came.
    fault({{"path", "/api/v1/campaigns"}, {"cut_after_bytes", 10}});
    std::string received;
    // The response handler sees status 200 and a Content-Length above 10, while the content
    // receiver collects exactly the 10 bytes that were sent before the cut.
    auto raw = client().Get(
        "/api/v1/campaigns", bearer(token),
        [&](const httplib::Response& res) {
            EXPECT_EQ(res.status, 200);
            EXPECT_GT(std::stoul(res.get_header_value("Content-Length")), 10u);
            return true;
        },
        [&](const char* data, std::size_t n) {
            received.append(data, n);
            return true;
        });
    EXPECT_FALSE(raw);
    EXPECT_EQ(received.size(), 10u);
}

TEST_F(SandboxFaultsTest, TokenEndpointCanBeFaulted) {
    // The token endpoint can be faulted too, even though the request carries no bearer token.
    fault({{"path", "/api/v1/auth/cli/token"}, {"status", 502}});
    auto r = client().Post("/api/v1/auth/cli/token", R"({"grant_type":"refresh_token"})",
                           "application/json");
    EXPECT_EQ(r->status, 502);
}

// A rule that sets only delay_ms still lets the real 200 answer through, just no sooner than 150
// ms.
TEST_F(SandboxFaultsTest, DelayOnlyRuleDelaysTheRealAnswer) {
    fault({{"path", "/api/v1/auth/profile"}, {"delay_ms", 150}});
    auto before = std::chrono::steady_clock::now();
    auto r = get("/api/v1/auth/profile", token);
    EXPECT_EQ(r->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
}

// The hanging request runs on its own client in another thread and is still pending after 200 ms.
// Stopping the sandbox must end it within 5 s, well below the client's 30 s read timeout. This
// shows the stop released it, not a timeout.
TEST_F(SandboxFaultsTest, HangingRequestIsReleasedWhenTheServerStops) {
    fault({{"path", "/api/v1/auth/profile"}, {"hang", true}});
    auto base = sandbox_->base_url();
    auto pending = std::async(std::launch::async, [&] {
        httplib::Client c(base);
        c.set_read_timeout(30, 0);
        return c.Get("/api/v1/auth/profile", bearer(token)).error();
    });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    sandbox_->stop();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Each of these is refused with 400: a bare string, status 42, a path without a leading slash, a
// negative times and a non-numeric delay. Valid JSON sent as text/plain is refused with 415.
TEST_F(SandboxFaultsTest, BadRulesAreRefused) {
    for (const auto& rules : {json("x"), json{{"status", 42}}, json{{"path", "api"}},
                              json::array({{{"times", -1}}}), json{{"delay_ms", "soon"}}}) {
        auto r = client().Post("/__sandbox/faults", rules.dump(), "application/json");
        EXPECT_EQ(r->status, 400) << rules.dump();
    }
    auto plain = client().Post("/__sandbox/faults", "[]", "text/plain");
    EXPECT_EQ(plain->status, 415);
}

// The log is cleared, then one request is made with a token and one without. Only those two
// entries appear, oldest first, with the query kept in the path. The token text is never shown:
// the log has only a present flag and the token's jti. Header names are listed without values, and
// REMOTE_ADDR is not among them.
TEST_F(SandboxFaultsTest, RequestLogNamesTokensWithoutShowingThem) {
    ASSERT_EQ(client().Delete("/__sandbox/requests")->status, 200);
    get("/api/v1/campaigns?limit=2", token);
    client().Get("/api/v1/auth/profile");

    auto r = client().Get("/__sandbox/requests");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->body.find(token), std::string::npos);
    auto requests = body(r)["requests"];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["path"], "/api/v1/campaigns?limit=2");
    EXPECT_EQ(requests[0]["authorization"]["present"], true);
    EXPECT_EQ(requests[0]["authorization"]["token_id"], claims_of(token)["jti"]);
    auto names = requests[0]["headers"];
    EXPECT_NE(std::ranges::find(names, "Authorization"), names.end());
    EXPECT_EQ(std::ranges::find(names, "REMOTE_ADDR"), names.end());
    EXPECT_EQ(requests[1]["authorization"]["present"], false);
    EXPECT_TRUE(requests[1]["authorization"]["token_id"].is_null());
}

} // namespace
} // namespace quon::sandbox::testing
