/*
 * Checks the publish, archive, start and pause verbs. Each one POSTs to the flow's verb path with
 * no body and reports a check line or JSON. Every verb except pause asks for confirmation unless
 * -y is given. The question can only be asked when stdin is a terminal, so the tests switch stdin
 * between terminal and pipe with env.set_stdin.
 */
#include <gtest/gtest.h>

#include "cmd/flow/flow_fixture.hpp"

namespace quon::cmd::flow {
namespace {

using quon::testing::FakeResponse;

using FlowLifecycleTest = FlowTest;

TEST_F(FlowLifecycleTest, EachVerbPostsWithoutBodyAndReports) {
    struct Case {
        std::string verb, done;
    } cases[] = {{"publish", "published"},
                 {"archive", "archived"},
                 {"start", "started"},
                 {"pause", "paused"}};
    for (const auto& c : cases) {
        const auto path = "/api/v1/ai-call-flows/flw_1/" + c.verb;
        server.on("POST", path,
                  FakeResponse{200, R"({"success": true, "data": {"b": 1, "a": "<"}})"});
        std::vector<std::string> args{c.verb, "flw_1"};
        // pause defines no -y flag, so passing one would fail; see ConfirmationRules.
        if (c.verb != "pause") args.push_back("-y");
        auto r = flow(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "\u2713 flow flw_1 " + c.done + "\n");
        EXPECT_EQ(r.err, "");
        const auto req = server.requests(("POST"), path).back();
        EXPECT_EQ(req.body, "");
        // With no body, no Content-Type header is sent either.
        EXPECT_FALSE(req.has_header("Content-Type"));

        args.push_back("--json");
        r = flow(args);
        EXPECT_EQ(r.out, "{\n  \"data\": {\n    \"a\": \"\\u003c\",\n    \"b\": 1\n  },\n"
                         "  \"success\": true\n}\n");
    }
}

TEST_F(FlowLifecycleTest, ConfirmationRules) {
    server.on("POST", "/api/v1/ai-call-flows/F/archive", FakeResponse{200, "{}"});
    server.on("POST", "/api/v1/ai-call-flows/F/pause", FakeResponse{200, "{}"});

    env.set_stdin("", false); // no terminal: the confirming verbs cannot ask
    for (auto verb : {"publish", "archive", "start"}) {
        auto r = flow({verb, "F"});
        EXPECT_EQ(r.exit_code, 1) << verb;
        EXPECT_EQ(r.err, "error: stdin is not a terminal; pass -y to skip confirmation\n");
    }
    auto r = flow({"pause", "F"}); // never asks
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = flow({"pause", "F", "-y"});
    // pause defines no -y at all, so the flag parser rejects it.
    EXPECT_EQ(r.err, "error: unknown shorthand flag: 'y' in -y\n");

    // An answer other than yes aborts with exit 0 and sends nothing; Y is accepted in upper case.
    env.set_stdin("n\n", true);
    r = flow({"archive", "F"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Archive flow F? This makes it unavailable. [y/N]: Aborted.\n");
    env.set_stdin("Y\n", true);
    r = flow({"archive", "F"});
    EXPECT_EQ(r.out, "\u2713 flow F archived\n");

    // Input that ends before the answer is the shared failure, unwrapped.
    env.set_stdin("", true);
    r = flow({"archive", "F"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Archive flow F? This makes it unavailable. [y/N]: error: read confirmation: "
                     "EOF\n");

    // Only the Y-confirmed archive reached the server; the non-terminal, aborted and EOF runs sent
    // nothing.
    EXPECT_EQ(server.requests("POST", "/api/v1/ai-call-flows/F/archive").size(), 1u);
}

TEST_F(FlowLifecycleTest, FailureNamesTheVerb) {
    server.on("POST", "/api/v1/ai-call-flows/F/start",
              FakeResponse{409, R"({"error": "flow must be published"})"});
    auto r = flow({"start", "F", "--yes"});
    EXPECT_EQ(r.exit_code, 1);
    // API failures are prefixed with the verb name and the status code.
    EXPECT_EQ(r.err, "error: start: api 409: flow must be published\n");
    r = flow({"publish"});
    EXPECT_EQ(r.err, "error: accepts 1 arg(s), received 0\n");
}

} // namespace
} // namespace quon::cmd::flow
