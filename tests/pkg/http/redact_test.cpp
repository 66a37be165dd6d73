/*
 * Tests the helpers that hide credentials before requests or responses are shown. IsSecretHeader
 * compares whole header names without regard to case. RedactJSON replaces the values of secret
 * member names at any depth with a quoted placeholder and leaves the surrounding text as written.
 * RedactForm and RedactURL do the same for urlencoded fields and for a URL's query. Each test is a
 * table of inputs and the output wanted for each.
 */
#include "pkg/http/redact.hpp"

#include <gtest/gtest.h>

namespace quon::pkg::http {
namespace {

// Near misses such as a suffix, a prefix or a plural must not match, so the whole name is
// compared; the empty name is not secret.
TEST(RedactTest, SecretHeadersInAnyCase) {
    for (const char* name :
         {"Authorization", "authorization", "PROXY-AUTHORIZATION", "Cookie", "set-cookie"})
        EXPECT_TRUE(IsSecretHeader(name)) << name;
    for (const char* name : {"Accept", "Authorization2", "X-Authorization", "Cookies", ""})
        EXPECT_FALSE(IsSecretHeader(name)) << name;
}

// A secret value that is an object, array or number collapses to the single string "[redacted]",
// so the output stays JSON with its layout kept; for example 123456 becomes "[redacted]" with
// quotes.
TEST(RedactTest, SecretMembersOfJSONAtAnyDepth) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {R"({"access_token":"eyJ.x.y","token_type":"Bearer","expires_in":3600})",
         R"({"access_token":"[redacted]","token_type":"Bearer","expires_in":3600})"},
        {R"({"data":{"refresh_token" : "r1", "n":[{"code":"c"},{"code_verifier":"v"}]}})",
         R"({"data":{"refresh_token" : "[redacted]", "n":[{"code":"[redacted]"},{"code_verifier":"[redacted]"}]}})"},
        // Pretty-printed, escaped names, values that are not strings.
        {"{\n  \"client_secret\": \"s\\\"q\",\n  \"\\u0063ode\": 123456,\n  \"x\": 1\n}",
         "{\n  \"client_secret\": \"[redacted]\",\n  \"\\u0063ode\": \"[redacted]\",\n  \"x\": "
         "1\n}"},
        {R"({"access_token":{"value":"t","alg":"x"},"scope":"a b"})",
         R"({"access_token":"[redacted]","scope":"a b"})"},
        // Empty and null values are no secret; names used as values are
        // not members.
        {R"({"refresh_token":"","access_token":null})",
         R"({"refresh_token":"","access_token":null})"},
        {R"(["code","access_token",{"note":"code: x"}])",
         R"(["code","access_token",{"note":"code: x"}])"},
        // Cut short inside a secret: redacted as far as it goes.
        {R"({"ok":1,"access_token":"eyJhbGciOi)", R"({"ok":1,"access_token":"[redacted]")"},
        {R"({"ok":1,"access_token":)", R"({"ok":1,"access_token":)"},
        {R"({"refresh_token":["a","b")", R"({"refresh_token":"[redacted]")"},
        // Not JSON at all: unchanged.
        {"plain text, code=1\n", "plain text, code=1\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactJSON(c.in), c.want) << c.in;
}

// Field names are matched after percent-decoding, as c%6Fde shows, and only as whole names
// followed by '=', so "codes=1" and a bare trailing "code" are left alone.
TEST(RedactTest, SecretFieldsOfFormsAndQueries) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"grant_type=authorization_code&code=abc&code_verifier=xyz&state=s",
         "grant_type=authorization_code&code=[redacted]&code_verifier=[redacted]&state=s"},
        {"refresh_token=r%2B1&client_secret=s3&client_id=quon-cli",
         "refresh_token=[redacted]&client_secret=[redacted]&client_id=quon-cli"},
        {"c%6Fde=abc&access_token=t&codes=1&code",
         "c%6Fde=[redacted]&access_token=[redacted]&codes=1&code"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactForm(c.in), c.want) << c.in;

    // Only the query part is redacted: the fragment after '#' and paths with no query come back
    // unchanged.
    EXPECT_EQ(RedactURL("https://h/cb?state=s&code=c#frag"),
              "https://h/cb?state=s&code=[redacted]#frag");
    EXPECT_EQ(RedactURL("/api/v1/calls?limit=5"), "/api/v1/calls?limit=5");
    EXPECT_EQ(RedactURL("/api/v1/calls"), "/api/v1/calls");
}

} // namespace
} // namespace quon::pkg::http
