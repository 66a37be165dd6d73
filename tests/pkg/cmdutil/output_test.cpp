/*
 * Tests the helpers commands share for prompting and output: yes/no confirmations, printing JSON
 * or filtering it through jq, and fetching an API path to render it. Streams ties an IOStreams to
 * in-memory streams, so a test sets the typed answer and whether stdin counts as a terminal, then
 * reads what reached stdout and stderr. The jq tests run the real jq found on PATH.
 * FetchAndRenderTest points a client with a stored token at a fake server before each test.
 */
#include "pkg/cmdutil/output.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/getfetch.hpp"
#include "pkg/tokenstore/store.hpp"
#include "support/fake_keyring.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::cmdutil {
namespace {

using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;

// io points into this object's own streams, so a Streams must outlive every use of its io. tty
// defaults to true so that Confirm reads the input.
struct Streams {
    std::istringstream in;
    std::ostringstream out, err;
    iostreams::IOStreams io;
    explicit Streams(std::string input = "", bool tty = true) : in(std::move(input)) {
        io.in = &in;
        io.out = &out;
        io.err_out = &err;
        io.is_stdin_tty = tty;
    }
};

TEST(ConfirmTest, Answers) {
    struct Case {
        std::string input;
        Answer want;
    } cases[] = {{" Y \n", Answer::yes},      {"yes\n", Answer::yes}, {"YES", Answer::yes},
                 {"ye\n", Answer::no},        {"n\n", Answer::no},    {"\n", Answer::no},
                 {"yes please\n", Answer::no}};
    // The answer is trimmed and matched case-blind against y and yes. Anything else, an empty line
    // included, is no. The prompt is written to stderr, not stdout.
    for (const auto& c : cases) {
        Streams s(c.input);
        auto a = Confirm(&s.io, "Delete campaign 5?", false);
        ASSERT_TRUE(a) << c.input;
        EXPECT_EQ(*a, c.want) << c.input;
        EXPECT_EQ(s.err.str(), "Delete campaign 5? [y/N]: ");
    }
}

TEST(ConfirmTest, SkipNoTerminalAndEndOfInput) {
    Streams piped("y\n", false);
    // Passing true skips the question and answers yes even without a terminal. With false, a
    // non-terminal stdin is refused before any read, as tellg 0 shows.
    EXPECT_EQ(Confirm(&piped.io, "Go?", true).value(), Answer::yes);
    auto refused = Confirm(&piped.io, "Go?", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "stdin is not a terminal; pass -y to skip confirmation");
    EXPECT_TRUE(refused.error().is(ErrorId::not_a_terminal));
    EXPECT_EQ(piped.in.tellg(), 0) << "must not read";

    Streams empty("");
    // End of input is an error, not a no, and a null IOStreams is refused.
    EXPECT_EQ(Confirm(&empty.io, "Go?", false).error().message(), "read confirmation: EOF");
    EXPECT_FALSE(Confirm(nullptr, "Go?", false));
}

// The campaigns commands put "confirm: " before a failure to read the
// answer, never before the "not a terminal" refusal.
TEST(ConfirmTest, PrefixedVariant) {
    Streams yes("y\n");
    // These return true to go on. A no also writes "Aborted." after the prompt.
    EXPECT_TRUE(ConfirmOrAbortPrefixed(yes.io, "Go?", false).value());
    EXPECT_EQ(yes.err.str(), "Go? [y/N]: ");

    Streams no("n\n");
    EXPECT_FALSE(ConfirmOrAbortPrefixed(no.io, "Go?", false).value());
    EXPECT_EQ(no.err.str(), "Go? [y/N]: Aborted.\n");

    Streams ended("");
    EXPECT_EQ(ConfirmOrAbortPrefixed(ended.io, "Go?", false).error().message(),
              "confirm: read confirmation: EOF");
    // The shared rule, for comparison.
    Streams ended_too("");
    EXPECT_EQ(ConfirmOrAbort(ended_too.io, "Go?", false).error().message(),
              "read confirmation: EOF");

    Streams piped("y\n", false);
    auto refused = ConfirmOrAbortPrefixed(piped.io, "Go?", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "stdin is not a terminal; pass -y to skip confirmation");
    EXPECT_TRUE(refused.error().is(ErrorId::not_a_terminal));
    // The skip flag works without a terminal and writes no prompt.
    EXPECT_TRUE(ConfirmOrAbortPrefixed(piped.io, "Go?", true).value());
    EXPECT_EQ(piped.err.str(), "");
}

// `webhook test` reads its answer whether or not standard input is a terminal.
TEST(ConfirmTest, PipedVariant) {
    struct Case {
        std::string input;
        bool tty;
        bool want;
    } cases[] = {
        {"yes\n", false, true},   {"Y", false, true},   {" y \n", true, true},
        {"nope\n", false, false}, {"\n", false, false}, {"yes please\n", false, false},
    };
    // This prompt ends in a space without a colon, and a refusal adds "Aborted." on the same line.
    for (const auto& c : cases) {
        Streams s(c.input, c.tty);
        auto got = ConfirmPipedOrAbort(s.io, "Fire?", false);
        ASSERT_TRUE(got) << c.input;
        EXPECT_EQ(*got, c.want) << c.input;
        EXPECT_EQ(s.err.str(), c.want ? "Fire? [y/N] " : "Fire? [y/N] Aborted.\n") << c.input;
    }

    Streams ended("", false);
    EXPECT_EQ(ConfirmPipedOrAbort(ended.io, "Fire?", false).error().message(), "EOF");
    Streams skipped("", false);
    EXPECT_TRUE(ConfirmPipedOrAbort(skipped.io, "Fire?", true).value());
    EXPECT_EQ(skipped.err.str(), "");
    // A default IOStreams has no input stream, which is refused with its own message.
    iostreams::IOStreams none;
    EXPECT_EQ(ConfirmPipedOrAbort(none, "Fire?", false).error().message(),
              "non-interactive input; pass -y to confirm");
}

TEST(OutputTest, MaybeJSONPrintsIndentedForABlankExpression) {
    Streams s;
    auto v = nlohmann::json::parse(R"({"b":[1,2],"a":"<x>"})");
    ASSERT_TRUE(MaybeJSON(Context::background(), s.io, v, "  "));
    EXPECT_EQ(s.out.str(), "{\n  \"a\": \"\\u003cx\\u003e\",\n  \"b\": [\n    1,\n    2\n  ]\n}\n");
}

TEST(OutputTest, PipeToJqFiltersThroughTheRealProgram) {
    Streams s;
    auto v = nlohmann::json::parse(R"({"data":{"id":42}})");
    // A non-blank expression sends the value through jq, so this test needs jq installed.
    ASSERT_TRUE(MaybeJSON(Context::background(), s.io, v, ".data"));
    EXPECT_EQ(s.out.str(), "{\n  \"id\": 42\n}\n");

    // A failing filter becomes an error naming jq's exit status, while jq's own message reaches
    // the err stream.
    auto failed = PipeToJq(Context::background(), s.io, v, "error(\"boom\")");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "jq: exit status 5");
    EXPECT_NE(s.err.str().find("boom"), std::string::npos) << "jq's own message reaches stderr";
}

TEST(OutputTest, AnExpressionLikeAnOptionIsStillTheFilter) {
    auto v = nlohmann::json::parse(R"({"n":1})");
    Streams s;
    // The expression reaches jq as a filter even when it starts with a dash. "-.n" negates n, and
    // "--slurp" fails as an undefined function instead of turning on slurp mode.
    ASSERT_TRUE(PipeToJq(Context::background(), s.io, v, "-.n"));
    EXPECT_EQ(s.out.str(), "-1\n");

    Streams slurp;
    auto st = PipeToJq(Context::background(), slurp.io, v, "--slurp");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "jq: exit status 3");
    EXPECT_EQ(slurp.out.str(), "");
    EXPECT_NE(slurp.err.str().find("slurp/0 is not defined"), std::string::npos) << slurp.err.str();
}

TEST(OutputTest, MissingJqIsReportedBeforeAnythingRuns) {
    TempDir empty;
    // PATH points at an empty directory, so the lookup fails before any process starts and the
    // error says what to install.
    ScopedEnv path("PATH", empty.str());
    Streams s;
    auto st = PipeToJq(Context::background(), s.io, nlohmann::json::object(), ".");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(),
              "--jq requires the `jq` binary on PATH (install via your package manager)");
}

class FetchAndRenderTest : public ::testing::Test {
  protected:
    // XDG_CONFIG_HOME is moved to the temp directory before the token is stored, so configuration
    // touched during the test lives there. The token is valid for an hour and is filed under the
    // fake server's host key, so the client finds it for that server.
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", dir.str());
        auto tok =
            tokenstore::Token{"tok", "ref", tokenstore::Clock::now() + std::chrono::hours(1), ""};
        ASSERT_TRUE(store.Set(apiclient::HostKey(server.url()), &tok));
        client = std::move(
            apiclient::Client::New(server.url(), "quon-cli/test", nullptr, &store).value());
    }
    // Members are built in this order before SetUp runs. The store gets a fake keyring instead of
    // the system one.
    TempDir dir;
    ScopedEnv env;
    FakeServer server;
    tokenstore::Store store{nullptr, std::make_unique<tokenstore::testing::FakeKeyring>()};
    std::unique_ptr<apiclient::Client> client;
};

TEST_F(FetchAndRenderTest, RendersListingOrJSON) {
    server.on("GET", "/api/v1/thing",
              FakeResponse{200, R"({"success":true,"data":{"id":42,"tags":["a","b"]}})"});
    Streams s;
    // Without JSON the body is listed key by key, sorted, with nested keys indented and values in
    // one column. Arrays print as [a b].
    ASSERT_TRUE(
        FetchAndRender(Context::background(), s.io, *client, "/api/v1/thing?x=1", false, ""));
    EXPECT_EQ(s.out.str(), "data:\n"
                           "  id:                             42\n"
                           "  tags:                           [a b]\n"
                           "success:                          true\n");

    Streams j;
    ASSERT_TRUE(FetchAndRender(Context::background(), j.io, *client, "/api/v1/thing", true, ""));
    EXPECT_EQ(j.out.str(), "{\n  \"data\": {\n    \"id\": 42,\n    \"tags\": [\n      \"a\",\n"
                           "      \"b\"\n    ]\n  },\n  \"success\": true\n}\n");
}

TEST_F(FetchAndRenderTest, ServerTextCannotDriveTheTerminal) {
    // The body carries control characters in a value and in a key.
    const std::string body =
        R"({"data":{"name":"Evil\u001b[2J\u001b]0;owned\u0007","note\u001b[31m":"a\nb"}})";
    server.on("GET", "/api/v1/thing", FakeResponse{200, body});
    Streams s;
    ASSERT_TRUE(FetchAndRender(Context::background(), s.io, *client, "/api/v1/thing", false, ""));
    EXPECT_EQ(s.out.str(), "data:\n"
                           "  name:                           Evil^[[2J^[]0;owned^G\n"
                           "  note^[[31m:                     a^Jb\n");

    Streams j;
    ASSERT_TRUE(FetchAndRender(Context::background(), j.io, *client, "/api/v1/thing", true, ""));
    EXPECT_EQ(j.out.str(), "{\n  \"data\": {\n"
                           "    \"name\": \"Evil\\u001b[2J\\u001b]0;owned\\u0007\",\n"
                           "    \"note\\u001b[31m\": \"a\\nb\"\n  }\n}\n");
}

TEST_F(FetchAndRenderTest, WrapsTheRequestError) {
    server.on("GET", "/api/v1/missing", FakeResponse{404, R"({"error":"not_found"})"});
    Streams s;
    auto st = FetchAndRender(Context::background(), s.io, *client, "/api/v1/missing", false, "");
    ASSERT_FALSE(st);
    // The error puts the method and path before the client's own message.
    EXPECT_EQ(st.error().message(), "GET /api/v1/missing: api 404: not_found");
}

} // namespace
} // namespace quon::pkg::cmdutil
