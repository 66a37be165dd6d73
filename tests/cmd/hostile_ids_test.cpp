// Every command that takes an id, fed ids that try to leave the endpoint:
// a text id must arrive as exactly one path segment under the command's
// endpoint, and a numeric id must be refused before any request.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/signed_in.hpp"
#include "support/temp_env.hpp"

namespace quon::testing {
namespace {

// Each id tries a different escape: traversal, a query, a fragment, already-escaped dots, a slash,
// a blank, non-ASCII letters and a traversal behind digits. 1e3 and 11O only look numeric and must
// still be refused where an integer id is needed.
const std::vector<std::string> kHostileIDs = {
    "../x", "a?b=c", "a#b", "%2e%2e", "a/b", "a b", "..", "\u0434\u0431-7", "12/../../x", "1e3", "11O",
};

// One command line; "{}" is where the id goes, "{body.json}" where a file
// holding a JSON object goes.
struct IdCommand {
    // Command line after the program name, holding the {} placeholder and possibly {body.json},
    // both substituted by WithID.
    std::vector<std::string> args;
    std::string endpoint; // the path before the id's segment; empty: numeric id
};

// Text ids go into the path escaped.
const std::vector<IdCommand> kTextIdCommands = {
    {{"contacts", "database", "{}"}, "/api/v1/databases/"},
    {{"contacts", "list", "{}"}, "/api/v1/databases/"},
    {{"contacts", "search", "{}", "q"}, "/api/v1/databases/"},
    {{"contacts", "view", "{}"}, "/api/v1/contacts/"},
    {{"contacts", "export", "{}", "-o", "-"}, "/api/v1/databases/"},
    {{"flow", "view", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "versions", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "run", "7", "{}"}, "/api/v1/ai-call-flows/runs/"},
    {{"flow", "analytics", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "deliveries", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "run-deliveries", "{}"}, "/api/v1/ai-call-flows/runs/"},
    {{"flow", "recordings", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "run-recordings", "{}"}, "/api/v1/ai-call-flows/runs/"},
    {{"flow", "sankey", "{}"}, "/api/v1/ai-call-flows/"},
    {{"flow", "publish", "{}", "-y"}, "/api/v1/ai-call-flows/"},
    {{"flow", "archive", "{}", "-y"}, "/api/v1/ai-call-flows/"},
    {{"flow", "start", "{}", "-y"}, "/api/v1/ai-call-flows/"},
    {{"flow", "pause", "{}"}, "/api/v1/ai-call-flows/"},
    {{"email", "templates", "view", "{}"}, "/api/v1/email-templates/"},
    {{"email", "templates", "update", "{}", "--name", "n"}, "/api/v1/email-templates/"},
    {{"email", "templates", "delete", "{}", "-y"}, "/api/v1/email-templates/"},
    {{"email", "send", "--contact", "{}", "--template", "t", "-y"}, "/api/v1/operator/contacts/"},
    {{"sms", "call", "{}"}, "/api/v1/calls/"},
    {{"sms", "send", "--contact", "{}", "--message", "hi", "-y"}, "/api/v1/operator/contacts/"},
    {{"ai-webhook", "view", "{}"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "update", "{}", "--from", "{body.json}"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "delete", "{}", "-y"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "duplicate", "{}"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "contacts", "{}"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "stats", "{}"}, "/api/v1/ai-webhook/campaigns/"},
    {{"ai-webhook", "trigger", "{}", "--phone", "+15550001111", "-y"},
     "/api/v1/ai-webhook/campaigns/"},
    {{"auth", "sessions", "revoke", "{}", "-y"}, "/api/v1/auth/cli/sessions/"},
};

// Numeric ids are checked before anything is sent.
const std::vector<IdCommand> kNumericIdCommands = {
    {{"calls", "view", "{}"}, ""},
    {{"calls", "recording", "{}"}, ""},
    {{"calls", "sip", "{}"}, ""},
    {{"calls", "transcription", "{}"}, ""},
    {{"campaigns", "view", "{}"}, ""},
    {{"campaigns", "update", "{}", "--name", "n", "-y"}, ""},
    {{"campaigns", "delete", "{}", "-y"}, ""},
    {{"campaigns", "start", "{}"}, ""},
    {{"campaigns", "pause", "{}", "-y"}, ""},
    {{"campaigns", "resume", "{}", "-y"}, ""},
    {{"campaigns", "stop", "{}", "-y"}, ""},
    {{"campaigns", "calls", "{}"}, ""},
    {{"campaigns", "contacts", "{}"}, ""},
    {{"campaigns", "stats", "{}"}, ""},
    {{"campaigns", "funnel", "{}"}, ""},
    {{"campaigns", "attempts", "{}"}, ""},
    {{"campaigns", "dates", "{}"}, ""},
    {{"campaigns", "queue", "clear", "{}"}, ""},
    {{"contacts", "create", "{}", "--phone", "+15550001111"}, ""},
    {{"contacts", "update", "{}", "--name", "n"}, ""},
    {{"contacts", "delete", "{}", "-y"}, ""},
    {{"contacts", "import", "{}", "--from", "/nonexistent.csv"}, ""},
    {{"flow", "trigger", "{}", "--phone", "+15550001111", "-y"}, ""},
    {{"stats", "campaign", "{}"}, ""},
    {{"stats", "operators", "{}"}, ""},
    {{"stats", "export", "{}", "--out", "/nonexistent/x.csv"}, ""},
    {{"sms", "campaign", "{}"}, ""},
    {{"sms", "clicks", "{}"}, ""},
    {{"webhook", "view", "{}"}, ""},
    {{"webhook", "url", "{}"}, ""},
    {{"webhook", "logs", "{}"}, ""},
    {{"webhook", "test", "{}", "--phone", "+15550001111", "-y"}, ""},
    {{"webhook", "trigger", "{}", "--phone", "+15550001111", "-y"}, ""},
};

// Copies args, replacing each argument that is exactly {} with the id and each that is exactly
// {body.json} with the body file's path. Any other argument passes unchanged, including one that
// merely contains a placeholder.
std::vector<std::string> WithID(const std::vector<std::string>& args, const std::string& id,
                                const std::string& body) {
    std::vector<std::string> out;
    for (const auto& a : args)
        out.push_back(a == "{}" ? id : a == "{body.json}" ? body : a);
    return out;
}

// Value of one hex digit in either case, or -1 so that PercentDecoded can leave a bad escape as it
// is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes one level of %XX escaping so a sent segment can be compared with the raw id. A % not
// followed by two hex digits is copied literally, so %zz stays %zz. The id %2e%2e, sent as
// %252e%252e, decodes back to itself, while sent unescaped it would decode to .. and fail to
// match. Plus signs are left alone.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
            HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Space-joined command line for failure messages; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

// Signed-in fixture whose server answers every request, plus a readable JSON file for commands
// that take --from.
struct HostileIdTest : SignedInTest {
    TempDir dir;
    // Created in the temporary directory holding {} with owner-only read permission; its path is
    // what replaces {body.json}.
    std::string body = dir.file("body.json", "{}", std::filesystem::perms::owner_read);

    void SetUp() override {
        SignedInTest::SetUp();
        // A generic success for every route lets multi-request commands go on to the request that
        // carries the id, whatever its path.
        server.answer_any({200, R"({"success":true,"data":{}})"});
    }
};

TEST_F(HostileIdTest, TextIdsStayOneSegmentOfTheirEndpoint) {
    // Every command is run with every hostile id, and each failure message names the full command
    // line through Joined.
    for (const auto& command : kTextIdCommands) {
        for (const auto& id : kHostileIDs) {
            // Only the requests made by this run, from index before onward, are checked.
            const auto before = server.requests().size();
            auto args = WithID(command.args, id, body);
            quon(args);
            auto requests = server.requests();
            // A command that sent nothing cannot have carried the id, so the case stops at once.
            ASSERT_GT(requests.size(), before) << "no request for: " << Joined(args);
            bool reached = false;
            for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(before);
                 r != requests.end(); ++r) {
                // No request may carry the query that a?b=c would form if its ? went unescaped.
                EXPECT_EQ(r->query.find("b=c"), std::string::npos)
                    << Joined(args) << " sent " << r->raw_path << "?" << r->query;
                // Requests to other paths, such as lookups before the main call, are neither
                // counted nor failed.
                if (!r->raw_path.starts_with(command.endpoint)) continue;
                auto rest = r->raw_path.substr(command.endpoint.size());
                // The segment ends at the next raw slash, so an id whose slash went unescaped,
                // like a/b, yields a and does not match.
                auto segment = rest.substr(0, rest.find('/'));
                // One matching request under the endpoint is enough.
                if (PercentDecoded(segment) == id) reached = true;
            }
            EXPECT_TRUE(reached) << Joined(args) << " did not send the id as one segment under "
                                 << command.endpoint << "; last: " << requests.back().raw_path;
        }
    }
}

// `flow runs` sends its flow id as a query value: it must stay that one value.
TEST_F(HostileIdTest, QueryIdsStayOneValue) {
    // The request path must stay fixed whatever the id holds.
    for (const auto& id : kHostileIDs) {
        quon({"flow", "runs", id});
        const auto requests = server.requests();
        const auto& r = requests.back();
        EXPECT_EQ(r.raw_path, "/api/v1/ai-call-flows/runs") << id;
        // flow_id must be the first parameter, and its value up to the first & must decode to the
        // whole id.
        auto value = r.query.substr(0, r.query.find('&'));
        std::replace(value.begin(), value.end(), '+', ' '); // form encoding of a blank
        EXPECT_EQ(PercentDecoded(value), "flow_id=" + id) << r.query;
        // a?b=c must not add a b parameter of its own.
        EXPECT_EQ(r.query.find("b=c"), std::string::npos) << r.query;
    }
}

// Every numeric-id command must exit 1 on each hostile id without sending anything, so the check
// comes before any network use.
TEST_F(HostileIdTest, NumericIdsAreRefusedBeforeAnyRequest) {
    for (const auto& command : kNumericIdCommands) {
        for (const auto& id : kHostileIDs) {
            const auto before = server.requests().size();
            auto args = WithID(command.args, id, body);
            auto result = quon(args);
            EXPECT_EQ(result.exit_code, 1) << Joined(args);
            // The sent path is only read when this expectation fails, which means the count grew
            // and back() has an element.
            EXPECT_EQ(server.requests().size(), before)
                << Joined(args) << " sent " << server.requests().back().raw_path;
        }
    }
}

} // namespace
} // namespace quon::testing
