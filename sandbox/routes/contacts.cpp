// Contact databases and contacts: listing, search, single-contact CRUD, the
// batch upload that `contacts import` sends and the whole-database export.
#include <algorithm>

#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Req = httplib::Request;
using Res = httplib::Response;

// Serves the contact API under /api/v1. Databases and their contacts are listed with search and
// offset/limit paging, single contacts are read, created, updated and deleted, a JSON array can be
// uploaded in one batch, and a database can be exported whole. Every handler sits behind the
// bearer check and reaches the ContactBook only through with_book. with_book runs under the
// store's lock and fills the book lazily on first use. A missing database or contact maps to 404
// and a bad body to 400; page_request gets 50 as the default page size and 100 as the limit bound.
constexpr std::int64_t default_limit = 50;
constexpr std::int64_t max_limit = 100;
// The made-up database of --contacts N.
constexpr std::int64_t generated_database_id = 900;

// The database or contact id of the route; 0, which names none, when it
// does not fit.
std::int64_t path_id(const Req& req) {
    // An id that does not fit becomes 0, so the lookup misses and the handler answers 404 rather
    // than failing.
    return path_int(req).value_or(0);
}

// Runs `f` on the contact book, filled from the seed (and the generator) on
// first use.
template <class F> decltype(auto) with_book(App& app, F&& f) {
    return app.store.with([&](State& s) -> decltype(auto) {
        // The flag is set before loading, so the seed and the generator run at most once; load's
        // result is discarded.
        if (!s.contacts.loaded) {
            s.contacts.loaded = true;
            const auto now = Clock::now();
            (void)s.contacts.load(s.data.value("databases", ordered_json::array()), now);
            // With --contacts N, a generated database with id 900 is added alongside the seeded
            // ones.
            if (app.options.contacts > 0)
                s.contacts.generate(generated_database_id, app.options.contacts, now);
        }
        return f(s.contacts);
    });
}

void list_databases(App& app, const Req& req, Res& res) {
    const auto page = page_request(req, default_limit, max_limit);
    const auto search = ascii_lower(query_text(req, "search"));
    auto body = with_book(app, [&](ContactBook& book) {
        auto data = ordered_json::array();
        std::int64_t total = 0;
        for (const auto& [id, db] : book.databases()) {
            // An empty search is found at position 0 of every name, so it matches all databases.
            if (ascii_lower(db.name).find(search) == std::string::npos) continue;
            // Paging counts matches only. With offset 50 and limit 50, matches 50 to 99 go into
            // data while total keeps counting every match.
            if (total >= page.offset && total < page.offset + page.limit)
                data.push_back(database_item(db, book));
            ++total;
        }
        return ordered_json{{"success", true},
                            {"data", std::move(data)},
                            {"total", total},
                            {"limit", page.limit},
                            {"offset", page.offset}};
    });
    send_json(res, 200, body);
}

void view_database(App& app, const Req& req, Res& res) {
    auto body = with_book(app, [&](ContactBook& book) -> std::optional<ordered_json> {
        const auto* db = book.database(path_id(req));
        if (!db) return std::nullopt;
        return ordered_json{{"success", true}, {"data", database_detail(*db, book)}};
    });
    if (!body) return send_not_found(res, "database");
    send_json(res, 200, *body);
}

void list_contacts(App& app, const Req& req, Res& res) {
    const auto page = page_request(req, default_limit, max_limit);
    const auto search = ascii_lower(query_text(req, "search"));
    auto body = with_book(app, [&](ContactBook& book) -> std::optional<ordered_json> {
        const auto* db = book.database(path_id(req));
        if (!db) return std::nullopt;
        auto data = ordered_json::array();
        std::int64_t total = 0;
        for (auto id : db->contact_ids) {
            const Contact* c = book.contact(id);
            // The phone is matched as stored and the name case-insensitively; an empty search
            // skips the filter.
            if (!search.empty() && c->phone.find(search) == std::string::npos &&
                ascii_lower(c->name).find(search) == std::string::npos)
                continue;
            if (total >= page.offset && total < page.offset + page.limit)
                data.push_back(contact_item(*c));
            ++total;
        }
        return ordered_json{{"success", true},
                            {"data", std::move(data)},
                            {"total", total},
                            {"limit", page.limit},
                            {"offset", page.offset}};
    });
    if (!body) return send_not_found(res, "database");
    send_json(res, 200, *body);
}

// The batch upload: a JSON array of contact objects, stored as they came.
void upload_contacts(App& app, const Req& req, Res& res) {
    // Parsed without exceptions: malformed JSON yields a discarded value, which is not an array
    // and so gets 400.
    auto contacts = json::parse(req.body, nullptr, false);
    if (!contacts.is_array())
        return send_failure(res, 400, "body must be a JSON array of contacts");
    auto outcome = with_book(app, [&](ContactBook& book) -> Result<std::size_t> {
        auto* db = book.database(path_id(req));
        if (!db) return fail("database not found");
        // Every element is checked before any is added, so one bad element rejects the whole batch
        // with nothing stored. A failure from book.add itself stops the loop at that element.
        for (const auto& c : contacts)
            if (!c.is_object() || !c.contains("phone") || !c["phone"].is_string())
                return fail("each contact needs a phone text");
        const auto now = Clock::now();
        for (const auto& c : contacts)
            QUON_TRY(book.add(*db, c, now));
        // An empty array is accepted and reports zero inserted.
        return contacts.size();
    });
    if (!outcome) {
        // The not-found case is recognised by its message text, so this string and the one passed
        // to fail() must stay identical.
        if (outcome.error().message() == "database not found")
            return send_not_found(res, "database");
        return send_failure(res, 400, outcome.error().message());
    }
    send_json(
        res, 200,
        {{"success", true}, {"data", {{"inserted", *outcome}, {"database_id", path_id(req)}}}});
}

void create_contact(App& app, const Req& req, Res& res) {
    auto fields = json_object_body(req);
    if (!fields) return send_failure(res, 400, "body must be a JSON object");
    auto outcome = with_book(app, [&](ContactBook& book) -> Result<ordered_json> {
        auto* db = book.database(path_id(req));
        if (!db) return fail("database not found");
        Contact* c = QUON_TRY(book.add(*db, *fields, Clock::now()));
        return contact_detail(*c);
    });
    if (!outcome) {
        if (outcome.error().message() == "database not found")
            return send_not_found(res, "database");
        return send_failure(res, 400, outcome.error().message());
    }
    send_json(res, 201, {{"success", true}, {"data", *outcome}});
}

void export_contacts(App& app, const Req& req, Res& res) {
    auto body = with_book(app, [&](ContactBook& book) -> std::optional<std::string> {
        const auto* db = book.database(path_id(req));
        if (!db) return std::nullopt;
        // Built by hand as one string rather than as a json tree, with each contact appended by
        // append_export_contact.
        std::string out = R"({"success":true,"data":[)";
        bool first = true;
        for (auto id : db->contact_ids) {
            if (!first) out.push_back(',');
            first = false;
            append_export_contact(out, *book.contact(id));
        }
        // "{}" takes the count and "}}" yields the closing brace, so three contacts end as
        // ...],"total":3}.
        out += fmt::format(R"(],"total":{}}})", db->contact_ids.size());
        return out;
    });
    if (!body) return send_not_found(res, "database");
    res.status = 200;
    // Served with its length and without compression (which httplib applies
    // only to plain bodies): a database of a million contacts is hundreds of
    // megabytes that would take far longer to compress than to send.
    auto text = std::make_shared<std::string>(std::move(*body));
    // The shared_ptr keeps the text alive inside the provider after the handler returns; httplib
    // calls the provider with offsets within the declared size.
    res.set_content_provider(
        text->size(), "application/json",
        [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(text->data() + offset, length);
        });
}

void view_contact(App& app, const Req& req, Res& res) {
    auto body = with_book(app, [&](ContactBook& book) -> std::optional<ordered_json> {
        const Contact* c = book.contact(path_id(req));
        if (!c) return std::nullopt;
        return ordered_json{{"success", true}, {"data", contact_detail(*c)}};
    });
    if (!body) return send_not_found(res, "contact");
    send_json(res, 200, *body);
}

void update_contact(App& app, const Req& req, Res& res) {
    auto fields = json_object_body(req);
    if (!fields) return send_failure(res, 400, "body must be a JSON object");
    auto outcome = with_book(app, [&](ContactBook& book) -> Result<std::optional<ordered_json>> {
        Contact* c = book.contact(path_id(req));
        // An empty optional inside a successful Result means no such contact (404), kept apart
        // from a failed update (400).
        if (!c) return std::optional<ordered_json>{};
        QUON_TRY(book.update(*c, *fields, Clock::now()));
        return std::optional<ordered_json>{contact_detail(*c)};
    });
    // A failed update is checked first because the inner optional exists only on success.
    if (!outcome) return send_failure(res, 400, outcome.error().message());
    if (!*outcome) return send_not_found(res, "contact");
    send_json(res, 200, {{"success", true}, {"data", **outcome}});
}

void delete_contact(App& app, const Req& req, Res& res) {
    const auto id = path_id(req);
    const bool found = with_book(app, [&](ContactBook& book) {
        Contact* c = book.contact(id);
        // remove runs while the pointer is valid; afterwards c is only compared with null.
        if (c) book.remove(*c);
        return c != nullptr;
    });
    if (!found) return send_not_found(res, "contact");
    send_json(res, 200, {{"success", true}, {"data", {{"id", id}, {"deleted", true}}}});
}

// Binds a handler of this file behind the bearer-token check.
httplib::Server::Handler api(App& app, void (*handler)(App&, const Req&, Res&)) {
    // The Principal is ignored: every token reaches the same shared book.
    return authed(app, [&app, handler](const Req& req, Res& res, const Principal&) {
        handler(app, req, res);
    });
}

} // namespace

// In each pattern, (\d+) captures the id that path_id reads. The /contacts/single POST is a
// separate route from the batch /contacts POST.
void add_contact_routes(httplib::Server& server, App& app) {
    server.Get("/api/v1/databases", api(app, list_databases));
    server.Get(R"(/api/v1/databases/(\d+))", api(app, view_database));
    server.Get(R"(/api/v1/databases/(\d+)/contacts)", api(app, list_contacts));
    server.Post(R"(/api/v1/databases/(\d+)/contacts)", api(app, upload_contacts));
    server.Post(R"(/api/v1/databases/(\d+)/contacts/single)", api(app, create_contact));
    server.Get(R"(/api/v1/databases/(\d+)/export)", api(app, export_contacts));
    server.Get(R"(/api/v1/contacts/(\d+))", api(app, view_contact));
    server.Put(R"(/api/v1/contacts/(\d+))", api(app, update_contact));
    server.Delete(R"(/api/v1/contacts/(\d+))", api(app, delete_contact));
}

} // namespace quon::sandbox
