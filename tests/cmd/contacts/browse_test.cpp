// databases, database, list, search and view against a fake backend.
#include <gtest/gtest.h>

#include "cmd/contacts/contacts_fixture.hpp"

namespace quon::cmd::contacts {
namespace {

using namespace std::chrono_literals;
using quon::testing::FakeResponse;
using quon::testing::RecordedRequest;

// TEST_F names the suite after this class, which adds nothing to the contacts fixture.
class ContactsBrowseTest : public ContactsFixture {};

// The 41-character name is cut to 39 characters plus an ellipsis, 40 columns in all, and the
// escape byte shows as ^[. Counts are grouped with commas, a missing updated_at prints as -, and
// that column is padded to its header LAST UPDATED. With no paging flags the request carries
// limit=50&offset=0.
TEST_F(ContactsBrowseTest, DatabasesTable) {
    server.on("GET", "/api/v1/databases",
              FakeResponse{200, R"({"success":true,"total":2,"data":[)"
                                R"({"id":290,"name":"Q3\u001b[31mLeads","total_count":1234567,)"
                                R"("updated_at":)" +
                                    ago(2h + 5min) + R"(},{"id":7,"name":")" +
                                    std::string(41, 'n') + R"(","total_count":0}]})"});
    auto r = run({"databases"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ID   NAME                                      CONTACTS   LAST UPDATED\n"
                     "290  Q3^[[31mLeads                             1,234,567  2 hours ago \n"
                     "7    " +
                         std::string(39, 'n') + "…  0          -           \n");
    EXPECT_EQ(server.requests()[0].target(), "/api/v1/databases?limit=50&offset=0");
}

// Offset is (page-1)*limit: page 3 at limit 20 gives 40, page 2 at the default 50 gives 50, and
// page 0 gives 0. dbs is accepted as an alias. search takes its term positionally and sends no
// offset when no page is given. Search text is form-encoded, so & becomes %26 and spaces become +.
TEST_F(ContactsBrowseTest, PagesBecomeOffsetsAndSearchesAreFormEncoded) {
    server.on("GET", "/api/v1/databases", FakeResponse{200, R"({"data":[]})"});
    server.on("GET", "/api/v1/databases/12/contacts", FakeResponse{200, R"({"data":[]})"});
    struct Case {
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {{"databases", "--page", "0"}, "/api/v1/databases?limit=50&offset=0"},
        {{"dbs", "--page", "3", "--limit", "20", "--search", "north & co"},
         "/api/v1/databases?limit=20&offset=40&search=north+%26+co"},
        {{"list", "12", "--page", "2", "--search", "a b"},
         "/api/v1/databases/12/contacts?limit=50&offset=50&search=a+b"},
        {{"search", "12", "Asha R", "--limit", "5"},
         "/api/v1/databases/12/contacts?limit=5&search=Asha+R"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(server.requests().back().target(), c.target);
    }
}

TEST_F(ContactsBrowseTest, JSONPrintsTheRecordNotTheAnswer) {
    server.on("GET", "/api/v1/databases",
              FakeResponse{200, R"({"success":true,"extra":1,"data":[{"id":3,"name":"a<b"}]})"});
    server.on("GET", "/api/v1/databases/3",
              FakeResponse{200, R"({"success":true,"data":{"id":3,"tags":["x"],"more":true}})"});
    server.on("GET", "/api/v1/databases/3/contacts",
              FakeResponse{200, R"({"data":[{"id":1e3,"phone":"+1","last_status":"busy"}]})"});
    auto r = run({"databases", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({
  "data": [
    {
      "id": 3,
      "name": "a\u003cb",
      "description": "",
      "total_count": 0,
      "updated_at": ""
    }
  ],
  "success": true,
  "total": 0,
  "limit": 0,
  "offset": 0,
  "error": ""
}
)");
    // The single-database record has no total, limit or offset keys.
    r = run({"db", "3", "--json"});
    EXPECT_EQ(r.out, R"({
  "data": {
    "id": 3,
    "name": "",
    "description": "",
    "tags": [
      "x"
    ],
    "total_count": 0,
    "valid_count": 0,
    "invalid_count": 0,
    "created_at": "",
    "updated_at": ""
  },
  "success": true,
  "error": ""
}
)");
    // 1e3 in the response comes back as the integer 1000, and the absent success prints false.
    r = run({"list", "3", "--json"});
    EXPECT_EQ(r.out, R"({
  "data": [
    {
      "id": 1000,
      "phone": "+1",
      "name": "",
      "is_valid": false,
      "updated_at": "",
      "last_status": "busy"
    }
  ],
  "success": false,
  "total": 0,
  "limit": 0,
  "offset": 0,
  "error": ""
}
)");
}

// Forty-five days reads 1 month ago, and the newline in the description shows as ^J. The
// updated_at with a space instead of T is still read as a time. So the expected count of whole
// 365-day spans since then is worked out from today, singular when it is 1.
TEST_F(ContactsBrowseTest, DatabaseSheet) {
    server.on("GET", "/api/v1/databases/290",
              FakeResponse{200, R"({"success":true,"data":{"id":290,"name":"Q3 Leads",)"
                                R"("description":"North\nregion","tags":["leads","north"],)"
                                R"("total_count":1500,"valid_count":1400,"invalid_count":100,)"
                                R"("created_at":)" +
                                    ago(24h * 45) + R"(,"updated_at":"2024-01-01 00:00:00"}})"});
    // success false with null data is reported as database not found, with exit code 1.
    server.on("GET", "/api/v1/databases/9", FakeResponse{200, R"({"success":false,"data":null})"});
    auto r = run({"database", "290"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string years = std::to_string(
        (std::chrono::system_clock::now() - std::chrono::sys_days{2024y / 1 / 1}) / (24h * 365));
    EXPECT_EQ(r.out, "Database: Q3 Leads\n"
                     "  id:           290\n"
                     "  description:  North^Jregion\n"
                     "  tags:         leads, north\n"
                     "  total:        1,500\n"
                     "  valid:        1,400\n"
                     "  invalid:      100\n"
                     "  created:      1 month ago\n"
                     "  updated:      " +
                         years + (years == "1" ? " year" : " years") + " ago\n");
    r = run({"database", "9"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: database not found\n");
}

// A 200-column terminal enables colour: answered is green, busy red, and voicemail stays plain.
// Both +919876543210 and the bare 9876543210 show as +91 98765 43210, and the string id c-2 is
// kept. A missing name or phone prints as -, and no last_call_at reads never. The 30-character
// name is cut to 23 characters and an ellipsis, 24 columns.
TEST_F(ContactsBrowseTest, ListTableWithColouredOutcomes) {
    server.on("GET", "/api/v1/databases/290/contacts",
              FakeResponse{200, R"({"data":[)"
                                R"({"id":1234567,"phone":"+919876543210","name":"Asha Rao",)"
                                R"("last_call_at":)" +
                                    ago(3h) +
                                    R"(,"last_status":"answered"},)"
                                    R"({"id":"c-2","phone":"9876543210","last_status":"busy"},)"
                                    R"({"id":3,"phone":"","name":")" +
                                    std::string(30, 'z') + R"(","last_call_at":)" + ago(10min) +
                                    R"(,"last_status":"voicemail"}]})"});
    env.set_stdout_tty(true, 200);
    auto r = run({"list", "290"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "ID       PHONE            NAME                      LAST CALL       OUTCOME  \n"
              "1234567  +91 98765 43210  Asha Rao                  3 hours ago     "
              "\x1b[32manswered\x1b[0m \n"
              "c-2      +91 98765 43210  -                         never           "
              "\x1b[31mbusy\x1b[0m     \n"
              "3        -                " +
                  std::string(23, 'z') + "…  10 minutes ago  voicemail\n");
    // -q prints only the ids, one per line, the string id included.
    r = run({"list", "290", "-q"});
    EXPECT_EQ(r.out, "1234567\nc-2\n3\n");
}

// The handler returns an empty list only when the query contains search=none, so one route serves
// both runs.
TEST_F(ContactsBrowseTest, SearchTableAndNoMatches) {
    server.on("GET", "/api/v1/databases/5/contacts", [](const RecordedRequest& req) {
        if (req.query.find("search=none") != std::string::npos)
            return FakeResponse{200, R"({"success":true,"data":[],"total":0})"};
        return FakeResponse{200, R"({"data":[{"id":8,"phone":"+14155552671","name":"Sam"}]})"};
    });
    auto r = run({"search", "5", "sam"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The search table has no OUTCOME column, and the US number is formatted +1 415-555-2671.
    EXPECT_EQ(r.out, "ID  PHONE            NAME  LAST CALL\n"
                     "8   +1 415-555-2671  Sam   never    \n");
    // The no-match notice goes to stderr with the term quoted and its inner quotes
    // backslash-escaped; the exit code stays 0.
    r = run({"search", "5", "none \"x\""});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No matches for \"none \\\"x\\\"\"\n");
}

// Thirty seconds reads just now, and valid prints true rather than yes. Attributes are
// pretty-printed with sorted keys, nested objects included, and each line is indented by two
// spaces.
TEST_F(ContactsBrowseTest, ViewSheetWithAttributes) {
    server.on(
        "GET", "/api/v1/contacts/1234567",
        FakeResponse{200, R"({"success":true,"data":{"id":1234567,"database_id":290,)"
                          R"("phone":"+919876543210","name":"Asha","country_code":"IN",)"
                          R"("is_valid":true,"created_at":)" +
                              ago(2h) + R"(,"updated_at":)" + ago(30s) +
                              R"(,"attributes":{"plan":"gold","city":"Pune","n":{"a":1}}}})"});
    server.on("GET", "/api/v1/contacts/2", FakeResponse{200, R"({"data":null})"});
    auto r = run({"view", "1234567"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Contact: 1234567\n"
                     "  database:    290\n"
                     "  phone:       +91 98765 43210\n"
                     "  name:        Asha\n"
                     "  country:     IN\n"
                     "  valid:       true\n"
                     "  created:     2 hours ago\n"
                     "  updated:     just now\n"
                     "  attributes:\n"
                     "  {\n"
                     "    \"city\": \"Pune\",\n"
                     "    \"n\": {\n"
                     "      \"a\": 1\n"
                     "    },\n"
                     "    \"plan\": \"gold\"\n"
                     "  }\n");
    // Null data reports contact not found.
    r = run({"view", "2"});
    EXPECT_EQ(r.err, "error: contact not found\n");
}

// JSON escapes only C0 controls: DEL, C1 controls and bidi overrides in an
// attribute would reach the terminal raw without the terminal-safe helper.
TEST_F(ContactsBrowseTest, ViewAttributesAreTerminalSafe) {
    server.on("GET", "/api/v1/contacts/7",
              FakeResponse{200, "{\"data\":{\"id\":7,\"phone\":\"+919876543210\","
                                "\"attributes\":{\"note\":\"del\x7f csi\u009b2J "
                                "bidi\u202e1+\"}}}"});
    auto r = run({"view", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Only the attribute block is matched: DEL shows as ^?, the C1 byte as M-^[, and the
    // right-to-left override as <U+202E>.
    EXPECT_NE(r.out.find("  attributes:\n"
                         "  {\n"
                         "    \"note\": \"del^? csiM-^[2J bidi<U+202E>1+\"\n"
                         "  }\n"),
              std::string::npos)
        << r.out;
}

// error and error_description are joined with an em dash after the 403 status.
TEST_F(ContactsBrowseTest, APIErrorsComeBackUnchanged) {
    server.on("GET", "/api/v1/databases/1",
              FakeResponse{403, R"({"error":"forbidden","error_description":"no access"})"});
    auto r = run({"db", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: api 403: forbidden — no access\n");
}

} // namespace
} // namespace quon::cmd::contacts
