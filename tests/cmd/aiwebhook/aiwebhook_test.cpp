/*
 * Runs the ai-webhook commands end to end against a fake backend from a signed-in test
 * environment. Each test registers canned responses with server.on, calls quon or env.run with
 * argv, and checks the exit code, stdout, stderr and the requests the server recorded. JSON bodies
 * are written to a per-test temporary directory as owner-read-only files. The cases cover listing
 * output, exact JSON bodies, validation that fails before the configuration is read, confirmation
 * prompts, and the prefixes on API errors.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "support/signed_in.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::aiwebhook {
namespace {

using quon::testing::ErrLine;
using quon::testing::FakeResponse;
using quon::testing::Listed;

struct AIWebhookTest : quon::testing::SignedInTest {
    quon::testing::TempDir dir;

    // Writes a file into the test's directory, readable only by its owner, and returns its path.
    std::string file(const std::string& name, const std::string& content) {
        return dir.file(name, content, std::filesystem::perms::owner_read);
    }
};

TEST_F(AIWebhookTest, ReadReports) {
    server.on("GET", "/api/v1/ai-webhook/campaigns",
              FakeResponse{200, R"({"data":[{"id":"abc-123"}]})"});
    server.on("GET", "/api/v1/ai-webhook/campaigns/abc-123",
              FakeResponse{200, R"({"id":"abc-123"})"});
    server.on("GET", "/api/v1/ai-webhook/campaigns/abc-123/contacts", FakeResponse{200, "[]"});
    server.on("GET", "/api/v1/ai-webhook/campaigns/abc-123/stats",
              FakeResponse{200, R"({"calls":1000000})"});

    // Any --limit value, including 0 and negatives, reaches the query unchanged; the client does
    // not clamp it.
    for (const auto& [flag, query] : {std::pair{"--limit=0", "limit=0"},
                                      {"--limit=-2", "limit=-2"},
                                      {"--limit=500", "limit=500"}}) {
        auto r = quon({"ai-webhook", "list", flag, "-J"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().query, query);
    }
    // Without the flag the query carries the default limit of 50, and the text view prints the
    // array with its item count and index.
    auto r = quon({"ai-webhook", "list"});
    EXPECT_EQ(server.requests().back().query, "limit=50");
    EXPECT_EQ(r.out, "data: (1 items)\n  [0]\n" + Listed("    id", "abc-123"));

    r = quon({"ai-webhook", "view", "abc-123"});
    EXPECT_EQ(r.out, Listed("id", "abc-123"));
    r = quon({"ai-webhook", "contacts", "abc-123"});
    EXPECT_EQ(r.out, "[]\n");
    r = quon({"ai-webhook", "stats", "abc-123"});
    // In text mode the number goes through shortest float formatting, so 1000000 prints as 1e+06,
    // while --json keeps the integer as sent.
    EXPECT_EQ(r.out, Listed("calls", "1e+06"));
    r = quon({"ai-webhook", "stats", "abc-123", "--json"});
    EXPECT_EQ(r.out, "{\n  \"calls\": 1000000\n}\n");
}

TEST_F(AIWebhookTest, CreateAndUpdateSendTheFileWithExactNumbers) {
    server.on("POST", "/api/v1/ai-webhook/campaigns", FakeResponse{201, R"({"id":"new-1"})"});
    server.on("PUT", "/api/v1/ai-webhook/campaigns/7", FakeResponse{200, R"({"ok":true})"});

    // The numbers sit beyond double precision: 9007199254740993 is 2^53 + 1, and the others are
    // the uint64 maximum and the int64 minimum, so any round trip through double would change
    // them.
    auto body = file("body.json", R"({"name":"x","max":9007199254740993,"big":18446744073709551615,
                                      "neg":-9223372036854775808,"rate":0.1,"nested":[1.5e3]})");
    auto r = quon({"ai-webhook", "create", "--from", body});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ ai-webhook campaign created\n");
    // The body is re-serialised compactly with its keys sorted. Integers keep every digit, 1.5e3
    // becomes 1500 and 0.1 stays 0.1.
    EXPECT_EQ(server.requests().back().body,
              R"({"big":18446744073709551615,"max":9007199254740993,"name":"x",)"
              R"("neg":-9223372036854775808,"nested":[1500],"rate":0.1})");

    // Any JSON value is a body; the client adds nothing.
    auto list = file("list.json", " [1, \"two\"] \n");
    r = quon({"ai-webhook", "update", "7", "--from", list, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Surrounding whitespace is dropped and the array is sent as it is.
    EXPECT_EQ(server.requests().back().body, R"([1,"two"])");
    EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");

    r = quon({"ai-webhook", "update", "7", "--from", body});
    EXPECT_EQ(r.out, "✓ ai-webhook campaign 7 updated\n");
    r = quon({"ai-webhook", "create", "--from", body, "--json"});
    EXPECT_EQ(r.out, "{\n  \"id\": \"new-1\"\n}\n");
}

TEST_F(AIWebhookTest, BadInputIsRefusedBeforeTheConfiguration) {
    auto broken = file("broken.json", "{\"name\": ");
    auto two = file("two.json", "{} {}");
    const std::string missing = dir.str() + "/missing.json";
    // Any read of this broken config fails, so each expected message below proves that the
    // argument or file check ran first.
    env.write_config("host: [unclosed"); // reading it would fail
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"create", "--from", missing}, "open " + missing + ": no such file or directory"},
        {{"create", "--from="}, "--from FILE is required (the JSON body for the new campaign)"},
        {{"update", "7", "--from", ""}, "--from FILE is required"},
        {{"create"}, "required flag(s) \"from\" not set"},
        {{"update", "7"}, "required flag(s) \"from\" not set"},
        {{"create", "--from", broken, "x"}, "unknown command \"x\" for \"quon ai-webhook create\""},
        {{"update", "--from", broken}, "accepts 1 arg(s), received 0"},
        {{"trigger", "7", "--phone", ""}, "--phone is required"},
        {{"trigger", "7"}, "required flag(s) \"phone\" not set"},
    };
    // Each case is prefixed with the group name. An empty --from value gets its own message rather
    // than the missing-flag one. update without an id fails on argument count even though the file
    // it names is broken.
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "ai-webhook");
        auto r = env.run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
    // Text that is not one JSON value names the file, then the parser's reason.
    for (const auto& path : {broken, two}) {
        auto r = env.run({"ai-webhook", "create", "--from", path});
        EXPECT_EQ(r.exit_code, 1);
        // The parser's reason varies, so only the prefix naming the file is fixed, and the length
        // check requires some reason after it.
        EXPECT_TRUE(r.err.starts_with("error: parse " + path + ": ")) << r.err;
        EXPECT_GT(r.err.size(), ("error: parse " + path + ": \n").size());
    }
}

TEST_F(AIWebhookTest, DeleteAndDuplicate) {
    server.on("DELETE", "/api/v1/ai-webhook/campaigns/7", FakeResponse{200, R"({"deleted":true})"});
    server.on("POST", "/api/v1/ai-webhook/campaigns/7/duplicate",
              FakeResponse{201, R"({"id":"8"})"});

    // Without a terminal on stdin, delete refuses outright rather than prompting.
    auto r = quon({"ai-webhook", "delete", "7"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ErrLine("stdin is not a terminal; pass -y to skip confirmation"));

    // Passing true lets the prompt appear; an answer of N prints Aborted., exits 0 and sends no
    // request.
    env.set_stdin("N\n", true);
    r = quon({"ai-webhook", "delete", "7"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "Delete ai-webhook campaign 7? [y/N]: Aborted.\n");
    EXPECT_TRUE(server.requests().empty());

    r = quon({"ai-webhook", "delete", "7", "-y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ campaign 7 deleted\n");

    // Duplicating never asks, even without a terminal.
    env.set_stdin("", false);
    r = quon({"ai-webhook", "duplicate", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ campaign 7 duplicated\n");
    // Duplicate posts with an empty body.
    EXPECT_EQ(server.requests().back().body, "");
    r = quon({"ai-webhook", "duplicate", "7", "--json"});
    EXPECT_EQ(r.out, "{\n  \"id\": \"8\"\n}\n");
}

TEST_F(AIWebhookTest, TriggerSendsOnlyThePhone) {
    // The ? belongs to the id and stays in the path, so the recorded query is empty.
    server.on("POST", "/api/v1/ai-webhook/campaigns/c?1/trigger",
              FakeResponse{202, R"({"queued":true})"});
    env.set_stdin("y\n", true);
    auto r = quon({"ai-webhook", "trigger", "c?1", "--phone", " +91 98 "});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "Trigger ai-webhook campaign c?1 for  +91 98 ? This places a real call. [y/N]: ");
    EXPECT_EQ(r.out, "✓ ai-webhook trigger queued\n");
    // The phone, spaces included, is sent verbatim as the only field and is echoed unchanged in
    // the prompt.
    EXPECT_EQ(server.requests().back().body, R"({"phone":" +91 98 "})");
    EXPECT_EQ(server.requests().back().query, "");

    // -y skips the prompt.
    r = quon({"ai-webhook", "trigger", "c?1", "--phone=1", "-y", "--json"});
    EXPECT_EQ(r.out, "{\n  \"queued\": true\n}\n");
}

TEST_F(AIWebhookTest, ErrorsCarryTheirPrefix) {
    // The same 403 comes back on every route. view prefixes the error with its method and path,
    // while each changing command prefixes only its own verb.
    FakeResponse denied{403, R"({"error":"forbidden"})"};
    server.on("GET", "/api/v1/ai-webhook/campaigns/9", denied);
    server.on("POST", "/api/v1/ai-webhook/campaigns", denied);
    server.on("PUT", "/api/v1/ai-webhook/campaigns/9", denied);
    server.on("DELETE", "/api/v1/ai-webhook/campaigns/9", denied);
    server.on("POST", "/api/v1/ai-webhook/campaigns/9/duplicate", denied);
    server.on("POST", "/api/v1/ai-webhook/campaigns/9/trigger", denied);
    auto body = file("b.json", "{}");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"view", "9"}, "GET /api/v1/ai-webhook/campaigns/9: api 403: forbidden"},
        {{"create", "--from", body}, "create: api 403: forbidden"},
        {{"update", "9", "--from", body}, "update: api 403: forbidden"},
        {{"delete", "9", "-y"}, "delete: api 403: forbidden"},
        {{"duplicate", "9"}, "duplicate: api 403: forbidden"},
        {{"trigger", "9", "--phone=1", "-y"}, "trigger: api 403: forbidden"},
    };
    for (auto& c : cases) {
        c.args.insert(c.args.begin(), "ai-webhook");
        auto r = quon(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, ErrLine(c.err));
    }
}

} // namespace
} // namespace quon::cmd::aiwebhook
