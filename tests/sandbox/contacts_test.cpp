/*
 * Tests the contact database endpoints against a sandbox started with 3 generated contacts. The
 * seed holds four databases, and the generated set sits last, under id 900. The call helper adds
 * the bearer token and checks the expected status, which defaults to 200. Any method other than
 * GET, POST or PUT is sent as DELETE.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

class SandboxContactsTest : public SandboxTest {
  protected:
    void SetUp() override {
        Options o;
        // The count of 3 is what the generated database reports as total_count and what its export
        // must return.
        o.contacts = 3;
        start(o);
        token = mint()["access_token"].get<std::string>();
    }
    // The body parameter comes before the expected status, so a GET that expects an error passes
    // an empty body.
    json call(const std::string& method, const std::string& path, const std::string& body = "",
              int want = 200) {
        auto headers = bearer(token);
        httplib::Result r =
            method == "GET"    ? client().Get(path, headers)
            : method == "POST" ? client().Post(path, headers, body, "application/json")
            : method == "PUT"  ? client().Put(path, headers, body, "application/json")
                               : client().Delete(path, headers);
        EXPECT_TRUE(r) << method << " " << path;
        if (!r) return json();
        EXPECT_EQ(r->status, want) << method << " " << path << ": " << r->body;
        return SandboxTest::body(r);
    }
    std::string token;
};

TEST_F(SandboxContactsTest, DatabasesListSearchAndDetail) {
    auto all = call("GET", "/api/v1/databases");
    EXPECT_EQ(all["total"], 4);
    EXPECT_EQ(all["data"][3]["name"], "Generated contacts");
    EXPECT_EQ(all["data"][3]["total_count"], 3);
    // "LEADS+%2F" decodes to "LEADS /". It still finds database 290, so the search ignores case.
    auto found = call("GET", "/api/v1/databases?search=LEADS+%2F&limit=1");
    ASSERT_EQ(found["data"].size(), 1u);
    EXPECT_EQ(found["data"][0]["id"], 290);

    auto db = call("GET", "/api/v1/databases/290")["data"];
    EXPECT_EQ(db["total_count"], 5);
    EXPECT_EQ(db["valid_count"], 4);
    EXPECT_EQ(db["invalid_count"], 1);
    EXPECT_EQ(db["tags"], json({"leads", "north"}));
    call("GET", "/api/v1/databases/999", "", 404);
}

TEST_F(SandboxContactsTest, ContactsPageAndSearch) {
    // total stays 5 whatever the page. The first row at offset 1 is the second stored contact.
    auto page = call("GET", "/api/v1/databases/290/contacts?limit=2&offset=1");
    EXPECT_EQ(page["total"], 5);
    ASSERT_EQ(page["data"].size(), 2u);
    EXPECT_EQ(page["data"][0]["phone"], "+14155552671");
    auto hits = call("GET", "/api/v1/databases/290/contacts?search=priya");
    ASSERT_EQ(hits["data"].size(), 1u);
    EXPECT_EQ(hits["data"][0]["last_status"], "busy");
    // %2B decodes to '+', so "+9198" is matched against phone numbers.
    EXPECT_EQ(call("GET", "/api/v1/databases/290/contacts?search=%2B9198")["total"], 1);
}

// Database 292 starts empty here. The export returns the uploaded contacts in upload order, each
// with its attributes, validity, derived country code and database_id. "12345" is stored even
// though it is marked invalid.
TEST_F(SandboxContactsTest, UploadedContactsComeBackInTheExport) {
    auto answer = call("POST", "/api/v1/databases/292/contacts",
                       R"([{"phone":"+14155552671","name":"Sam","attributes":{"city":"SF"}},)"
                       R"({"phone":"12345"}])");
    EXPECT_EQ(answer["data"]["inserted"], 2);
    auto exported = call("GET", "/api/v1/databases/292/export");
    EXPECT_EQ(exported["success"], true);
    EXPECT_EQ(exported["total"], 2);
    ASSERT_EQ(exported["data"].size(), 2u);
    const auto& sam = exported["data"][0];
    EXPECT_EQ(sam["phone"], "+14155552671");
    EXPECT_EQ(sam["name"], "Sam");
    EXPECT_EQ(sam["attributes"], json({{"city", "SF"}}));
    EXPECT_EQ(sam["is_valid"], true);
    EXPECT_EQ(sam["country_code"], "US");
    EXPECT_EQ(sam["database_id"], 292);
    EXPECT_EQ(exported["data"][1]["is_valid"], false);

    // A batch with one bad contact stores none of it.
    call("POST", "/api/v1/databases/292/contacts", R"([{"phone":"+1"},{"name":"x"}])", 400);
    call("POST", "/api/v1/databases/292/contacts", R"({"phone":"+1"})", 400);
    call("POST", "/api/v1/databases/999/contacts", R"([])", 404);
    EXPECT_EQ(call("GET", "/api/v1/databases/292/export")["total"], 2);
}

// Top-level keys other than phone and name, such as tag, are stored as attributes. A +91 number is
// given the Asia/Kolkata timezone.
TEST_F(SandboxContactsTest, SingleContactLifecycle) {
    auto created = call("POST", "/api/v1/databases/292/contacts/single",
                        R"({"phone":"+919876543210","name":"Asha","tag":"vip"})", 201)["data"];
    const auto id = std::to_string(created["id"].get<int>());
    EXPECT_EQ(created["attributes"], json({{"tag", "vip"}}));
    EXPECT_EQ(created["timezone"], "Asia/Kolkata");

    auto updated = call("PUT", "/api/v1/contacts/" + id, R"({"name":"Asha R","plan":"gold"})");
    EXPECT_EQ(updated["data"]["name"], "Asha R");
    // The update merges attributes: plan is added and tag is kept. nlohmann objects compare
    // regardless of key order.
    EXPECT_EQ(updated["data"]["attributes"], json({{"plan", "gold"}, {"tag", "vip"}}));
    EXPECT_EQ(call("GET", "/api/v1/contacts/" + id)["data"]["name"], "Asha R");

    EXPECT_EQ(call("DELETE", "/api/v1/contacts/" + id)["data"]["deleted"], true);
    call("GET", "/api/v1/contacts/" + id, "", 404);
    call("DELETE", "/api/v1/contacts/" + id, "", 404);
    // After deleting its only contact, database 292 reports 0 again. The second GET and DELETE of
    // the same id give 404.
    EXPECT_EQ(call("GET", "/api/v1/databases/292")["data"]["total_count"], 0);
    call("POST", "/api/v1/databases/292/contacts/single", R"({"name":"no phone"})", 400);
}

TEST_F(SandboxContactsTest, GeneratedDatabaseExportsEveryContact) {
    auto exported = call("GET", "/api/v1/databases/900/export");
    ASSERT_EQ(exported["data"].size(), 3u);
    EXPECT_EQ(exported["data"][2]["phone"], "+919800000002");
    EXPECT_EQ(exported["data"][2]["attributes"]["city"], "Austin");
}

// A request without an Authorization header is refused with 401.
TEST_F(SandboxContactsTest, NeedsAToken) {
    auto r = client().Get("/api/v1/databases");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

} // namespace
} // namespace quon::sandbox::testing
