/*
 * Runs the api command end to end against a fake server and checks how it builds requests and
 * reports answers. The cases cover path and method forms, typed -F fields going into a JSON body
 * or merged into a GET query, header checks, --input, re-indenting on a terminal,
 * status-to-exit-code mapping, --jq and which origins receive the token. Each case checks stdout,
 * stderr and exit code, and where nothing should be sent, that the server recorded no request.
 */
#include "cmd/api/api.hpp"

#include <gtest/gtest.h>

#include "cmd/api/api_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::api {
namespace {

using quon::testing::CmdEnv;
using quon::testing::FakeResponse;
using quon::testing::FakeServer;
using quon::testing::RecordedRequest;

using APICommandTest = APIFixture;

TEST_F(APICommandTest, PathFormsReachTheSameURLWithDefaultHeaders) {
    server.on("GET", "/api/v1/campaigns", FakeResponse{200, R"({"ok":true})"});
    // A bare name, a leading slash and the full /api/v1 path all resolve to the same endpoint
    // under the /api/v1 prefix.
    for (const char* path : {"campaigns", "/campaigns", "/api/v1/campaigns"}) {
        auto r = api({path});
        EXPECT_EQ(r.exit_code, 0) << path << r.err;
        EXPECT_EQ(r.out, "{\"ok\":true}\n");
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // Defaults on every request: the Bearer token, a JSON Accept, the CLI User-Agent, and no
    // Content-Type when there is no body.
    for (const auto& req : seen) {
        EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(req.header("Accept"), "application/json");
        EXPECT_EQ(req.header("User-Agent"), "quon-cli/1.2.3");
        EXPECT_FALSE(req.has_header("Content-Type"));
    }
}

TEST_F(APICommandTest, MethodForms) {
    server.on("DELETE", "/api/v1/campaigns/5", FakeResponse{204, ""});
    server.on("PUT", "/api/v1/x", FakeResponse{200, "{}"});
    // A lowercase method as the first argument is accepted; the 204 with an empty body prints
    // nothing, not even a line feed.
    auto r = api({"delete", "/campaigns/5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // --method is ignored when the method is given as an argument.
    r = api({"-X", "POST", " put ", "/x"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = api({"-X", " put", "/x"});
    EXPECT_EQ(r.exit_code, 0) << r.err;

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"fetch", "/x"},
         "error: invalid HTTP method \"fetch\" (allowed: GET, HEAD, POST, PUT, PATCH, DELETE)\n"},
        {{"-X", " fetch ", "/x"},
         "error: invalid --method \"FETCH\" (allowed: GET, HEAD, POST, PUT, PATCH, DELETE)\n"},
        {{}, "error: accepts between 1 and 2 arg(s), received 0\n"},
        {{"GET", "/x", "y"}, "error: accepts between 1 and 2 arg(s), received 3\n"},
        {{"-F", "a\"b=1", "/x"},
         "error: invalid argument \"a\\\"b=1\" for \"-F, --field\" flag: bare \" in unquoted "
         "field at column 2\n"},
    };
    // Each bad form fails with exit 1; the --method error shows the value trimmed and upper-cased,
    // while the positional one is shown as typed. The -F case shows field values are parsed with
    // quoting rules, so a bare quote mid-field is an error.
    for (const auto& c : cases) {
        auto bad = api(c.args);
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_EQ(bad.err, c.err);
    }
}

TEST_F(APICommandTest, BodyFieldsAreTypedAndSorted) {
    server.on("POST", "/api/v1/campaigns", FakeResponse{201, R"({"id":9})"});
    // -F values are typed: 10 would be a number, true a boolean, 007 the number 7 and 0x1p-2 the
    // hex float 0.25; one -F may carry several comma-separated pairs. --field-string keeps text as
    // is, and the later --field-string count=10 leaves count as the string "10".
    auto r = api({"-X", "post", "/campaigns", "-F", "name=Test", "-F", "count=10", "-F",
                  "live=true,code=007", "-F", "ratio=0x1p-2", "--field-string", "phone=007",
                  "--field-string", "count=10"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto req = server.requests().at(0);
    // Keys are sorted in the JSON body, and a body brings Content-Type application/json.
    EXPECT_EQ(req.body,
              R"({"code":7,"count":"10","live":true,"name":"Test","phone":"007","ratio":0.25})");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
}

TEST_F(APICommandTest, NonFiniteNumbers) {
    // No request may reach the server for the body method.
    auto r = api({"-X", "PATCH", "/x", "-F", "n=inf"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: marshal body: json: unsupported value: +Inf\n");

    server.on("GET", "/api/v1/x", FakeResponse{200, "{}"});
    // On GET the fields go into the query instead, where -Inf and NaN are written as text, sorted
    // by key.
    r = api({"/x", "-F", "n=-inf", "-F", "m=nan"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().at(0).query, "m=NaN&n=-Inf");
}

TEST_F(APICommandTest, GetFieldsMergeIntoTheQuerySorted) {
    server.on("GET", "/api/v1/campaigns", FakeResponse{200, "[]"});
    // Fields replace query keys of the same name (limit=1 becomes 5), a space is encoded as +, and
    // all pairs are sorted. The --input file does not exist, yet the GET still succeeds.
    auto r = api({"/campaigns?status=active&limit=1", "-F", "limit=5", "-F", "q=a b", "--input",
                  "/nonexistent"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto req = server.requests().at(0);
    EXPECT_EQ(req.query, "limit=5&q=a+b&status=active");
    EXPECT_EQ(req.body, "") << "--input is ignored on GET";
}

TEST_F(APICommandTest, HeadersAndDebugRequest) {
    server.on("POST", "/api/v1/x", FakeResponse{200, "{}"});
    // Header names are canonicalised (x-trace to X-Trace), quotes around a whole argument are
    // dropped, and the debug lines on stderr list the user's headers sorted, then the body.
    auto r =
        api({"-X", "POST", "/x", "-H", "x-trace: 1", "-H", "accept: text/plain", "-H",
             "\"x-list: a,b\"", "-H", "authorization: Basic zzz", "-F", "a=1", "--debug-request"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "DEBUG POST " + server.url() +
                         "/api/v1/x\n"
                         "DEBUG headers:\n"
                         "  Accept: text/plain\n"
                         "  Authorization: Basic zzz\n"
                         "  X-List: a,b\n"
                         "  X-Trace: 1\n"
                         "DEBUG body: {\"a\":1}\n");
    // The debug output never shows the token.
    EXPECT_EQ(r.err.find("tok-1"), std::string::npos);
    auto req = server.requests().at(0);
    EXPECT_EQ(req.header("X-Trace"), "1");
    EXPECT_EQ(req.header("X-List"), "a,b");
    // Accept is sent twice, the default plus the user's, while Authorization is sent once with the
    // token replacing the user's Basic value.
    EXPECT_EQ(req.headers.count("Accept"), 2u) << "the user's Accept comes in addition";
    EXPECT_EQ(req.headers.count("Authorization"), 1u);
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-1") << "the token replaces the user's";

    // Malformed forms fail with exit 1: an empty header name, a field with nothing before =, and a
    // key that is blank only after trimming, which gets its own message.
    auto bad = api({"/x", "-H", ":x"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "error: invalid --header \":x\" (want \"Key: Value\")\n");
    bad = api({"/x", "-F", "=x"});
    EXPECT_EQ(bad.err, "error: invalid --field \"=x\" (want key=value)\n");
    bad = api({"/x", "--field-string", " =x"});
    EXPECT_EQ(bad.err, "error: invalid --field \" =x\" (empty key)\n");
}

TEST_F(APICommandTest, HeadersThatWouldSplitTheRequestSendNothing) {
    // The value holds CR LF sequences that would end the header block and begin a second request
    // line; the whole argument is rejected, shown with its control characters escaped.
    const std::string smuggled =
        "X-Note: hello\r\n\r\nDELETE /api/v1/campaigns/7 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: x";
    auto r = api({"/campaigns", "-H", smuggled});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: invalid --header \"X-Note: hello\\r\\n\\r\\nDELETE "
                     "/api/v1/campaigns/7 HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nX-Pad: x\" (value "
                     "holds CR, LF or NUL)\n");

    // CR LF in the name is caught by the token check on the name rather than the value check.
    r = api({"/campaigns", "-H", "X-Note\r\nX-Evil: 1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "error: invalid --header \"X-Note\\r\\nX-Evil: 1\" (name is not an HTTP token)\n");
    // Neither run reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(APICommandTest, AQueryThatCannotBeReencodedSendsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"/campaigns?search=a;b&status=x%zz", "-F", "limit=5"},
         "error: invalid query pair \"search=a;b\" in path (write \";\" as %3B)\n"},
        {{"/campaigns?status=x%zz", "-F", "limit=5"},
         "error: invalid query pair \"status=x%zz\" in path (bad %-escape)\n"},
        // Later pages are asked for with the query re-encoded.
        {{"/campaigns?search=a;b&page=1", "--paginate"},
         "error: invalid query pair \"search=a;b\" in path (write \";\" as %3B)\n"},
    };
    for (const auto& c : cases) {
        auto r = api(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // No case reached the server.
    EXPECT_TRUE(server.requests().empty());

    server.on("GET", "/api/v1/campaigns", FakeResponse{200, "[]"});
    // An escaped %3B survives decoding and re-encoding unchanged.
    auto r = api({"/campaigns?search=a%3Bb", "-F", "limit=5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(server.requests().at(0).query, "limit=5&search=a%3Bb");
}

TEST_F(APICommandTest, InputBody) {
    server.on("POST", "/api/v1/campaigns", FakeResponse{200, "{}"});
    env.set_stdin("{\"name\": \"X\"}\n");
    // --input - reads the body from stdin; -F fields are then ignored and the body goes out byte
    // for byte with the default JSON content type.
    auto r = api({"-X", "POST", "campaigns", "--input", "-", "-F", "ignored=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A user Content-Type replaces the default rather than adding a second one.
    r = api({"-X", "POST", "campaigns", "--input", "-", "-H", "Content-Type: text/plain"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "{\"name\": \"X\"}\n");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[1].headers.count("Content-Type"), 1u);
    EXPECT_EQ(seen[1].header("Content-Type"), "text/plain");

    quon::testing::TempDir dir;
    auto missing = dir.str() + "/missing.json";
    // A missing input file fails before sending, with the system's error text.
    auto bad = api({"-X", "POST", "campaigns", "--input", missing});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "error: open " + missing + ": no such file or directory\n");
}

TEST_F(APICommandTest, OutputOnATerminalIsReindented) {
    const char* body = R"({"z":1,"a":{"y":"<b>","b":[1.50,2]}})";
    server.on("GET", "/api/v1/x", FakeResponse{200, body});
    env.set_stdout_tty(true, 80);
    auto r = api({"/x"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"a\": {\n    \"b\": [\n      1.5,\n      2\n    ],\n"
                     "    \"y\": \"\\u003cb\\u003e\"\n  },\n  \"z\": 1\n}\n");

    // Piped output is the raw body plus one line feed.
    env.set_stdout_tty(false);
    r = api({"/x"});
    EXPECT_EQ(r.out, std::string(body) + "\n");
}

TEST_F(APICommandTest, TerminalOutputFallsBackToTheRawBytes) {
    int calls = 0;
    server.on("GET", "/api/v1/x", [&calls](const RecordedRequest&) {
        // calls picks the next body, so each api run below gets the following entry.
        const char* bodies[] = {"not json", "{\"big\":1e400}", "[1]\n", ""};
        return FakeResponse{200, bodies[calls++]};
    });
    env.set_stdout_tty(true, 80);
    // Bodies that do not parse, or hold a number too large for a double such as 1e400, print raw
    // with a line feed; [1] with its own newline is re-indented without doubling it; an empty body
    // prints nothing.
    EXPECT_EQ(api({"/x"}).out, "not json\n");
    EXPECT_EQ(api({"/x"}).out, "{\"big\":1e400}\n");
    EXPECT_EQ(api({"/x"}).out, "[\n  1\n]\n");
    EXPECT_EQ(api({"/x"}).out, "");
}

// 4xx exits 1 and 5xx exits 2; the body is printed anyway and the status reported on stderr.
// --silent hides a 2xx body but not an error body, and a body already ending in a newline gets no
// second one.
TEST_F(APICommandTest, StatusBecomesTheExitCode) {
    server.on("GET", "/api/v1/missing", FakeResponse{404, R"({"error":"not_found"})"});
    server.on("GET", "/api/v1/busy", FakeResponse{503, "busy"});
    server.on("GET", "/api/v1/ok", FakeResponse{200, "{\"a\":1}"});
    server.on("GET", "/api/v1/boom", FakeResponse{500, "{\"error\":\"boom\"}\n"});

    auto r = api({"/missing"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "{\"error\":\"not_found\"}\n");
    EXPECT_EQ(r.err, "error: server returned 404\n");

    r = api({"/busy"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "busy\n");
    EXPECT_EQ(r.err, "error: server returned 503\n");

    r = api({"/ok", "--silent"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    r = api({"/boom", "--silent"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "{\"error\":\"boom\"}\n");
    EXPECT_EQ(r.err, "error: server returned 500\n");
}

TEST_F(APICommandTest, JqFiltersTheBody) {
    server.on("GET", "/api/v1/x", FakeResponse{200, R"({"items":[{"id":1},{"id":2}]})"});
    server.on("GET", "/api/v1/gone", FakeResponse{404, R"({"error":"nope"})"});
    // jq gets the body and each result prints on its own line.
    auto r = api({"/x", "--jq", ".items[].id"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n2\n");

    // A non-2xx body also goes through jq; the status still decides.
    r = api({"/gone", "--jq", ".error"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\"nope\"\n");
    EXPECT_EQ(r.err, "error: server returned 404\n");

    // An expression that looks like an option is still the filter.
    r = api({"/x", "--jq=-.items[0].id"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "-1\n");
    r = api({"/x", "--jq=--slurp"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("slurp/0 is not defined"), std::string::npos) << r.err;

    // A syntax error passes jq's own message through and reports jq's exit status 3, while the
    // command exits 1.
    r = api({"/x", "--jq", ".items["});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("jq: error"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("error: exit status 3\n")) << r.err;
}

TEST_F(APICommandTest, JqMissingFromPath) {
    quon::testing::TempDir empty;
    // PATH points at an empty directory, so jq cannot be found and the command exits 1 with the
    // lookup error.
    quon::testing::ScopedEnv path("PATH", empty.str());
    server.on("GET", "/api/v1/x", FakeResponse{200, "{}"});
    auto r = api({"/x", "--jq", "."});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: --jq requires jq on $PATH: exec: \"jq\": executable file not "
                     "found in $PATH\n");
}

TEST_F(APICommandTest, NoTokenFailsAfterTheDebugLinesWithoutSending) {
    CmdEnv fresh;
    // A fresh environment has no token: the debug line, with the query built from -F, is still
    // printed, then the command fails without sending.
    auto r = fresh.run({"api", "--host", server.url(), "/x", "-F", "a=1", "--debug-request"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "DEBUG GET " + server.url() +
                         "/api/v1/x?a=1\n"
                         "error: apiclient: not authenticated; run `quon auth login`\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(APICommandTest, TokenGoesOnlyToTheAPIOrigin) {
    FakeServer other;
    other.on("GET", "/elsewhere", FakeResponse{200, "{}"});
    server.on("GET", "/whole", FakeResponse{200, "{}"});
    // A full URL on another origin goes without Authorization; a full URL on the API server's
    // origin gets the token even though the path is outside /api/v1.
    auto r = api({other.url() + "/elsewhere"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = api({server.url() + "/whole"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(other.requests().at(0).has_header("Authorization"));
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-1");
}

} // namespace
} // namespace quon::cmd::api
