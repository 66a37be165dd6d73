/*
 * Fetches a paginated JSON API page after page and merges every item into one document. parsePage
 * recognises three body shapes and works out the next URL from a "next" link, from bumping a page
 * or offset query parameter through bumpPageURL, or from total, limit and offset counts.
 * runPaginated loops over requests, appends each page's items compactly to a deflated buffer
 * already opened with {"data":[, and closes it with page and item counts. A set of fetched URLs
 * ends the walk with an error if a next URL repeats. The user's headers go only to the first URL's
 * origin, and the token only to URLs tokenForURL matches with the API host.
 */
#include "cmd/api/paginate.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <unordered_set>

#include "cmd/api/deflated_text.hpp"
#include "cmd/api/query.hpp"
#include "cmd/api/raw.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::api {

namespace {

using nlohmann::ordered_json;

// Inclusive 2xx range; 3xx and everything else count as failures.
bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// The next URL by page or offset, or none when the URL has neither.
std::string bumpedOrNone(std::string_view url, std::int64_t count) {
    // An empty page ends the walk even for page-numbered URLs, where bumping would otherwise keep
    // asking for page after page.
    if (count == 0) return {};
    auto next = bumpPageURL(url, count);
    // bumpPageURL hands the URL back unchanged when it has no page or offset, or the bump would
    // overflow; equality is how that reads as "no next page".
    return next == url ? std::string{} : next;
}

bool sameOrigin(std::string_view a, std::string_view b) {
    auto origin_a = pkg::http::Origin(a);
    auto origin_b = pkg::http::Origin(b);
    // A URL whose origin cannot be worked out never matches, so it gets no user headers.
    return origin_a && origin_b && *origin_a == *origin_b;
}

} // namespace

std::int64_t readInt(const ordered_json& object, std::string_view key) {
    if (!object.is_object()) return 0;
    auto it = object.find(std::string(key));
    if (it == object.end()) return 0;
    if (it->is_number_integer()) {
        // An unsigned value above INT64_MAX would wrap negative in get<int64_t>, so it reads as
        // absent.
        if (it->is_number_unsigned() &&
            it->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 0;
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        // 50.0 or 1e2 are integers written another way; 50.5 is not.
        double d = it->get<double>();
        // The bound keeps the cast inside the int64 range, which tops out near 9.22e18; 1e19 gives
        // 0. NaN fails the equality, and infinity fails the bound.
        if (std::trunc(d) == d && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return 0;
}

ListWithTotal firstArrayWithTotal(ordered_json& object) {
    ListWithTotal out;
    out.total = readInt(object, "total");
    // ordered_json keeps members in body order, so "first" means first as sent.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != "total" && it->is_array()) {
            // The pointer aims into `object` and is good only while it lives unchanged; parsePage
            // moves the array out at once.
            out.list = &*it;
            break;
        }
    }
    return out;
}

std::string bumpPageURL(std::string_view url, std::int64_t count) {
    std::int64_t next = 0;
    if (hasQueryKey(url, "page")) {
        auto page = getQueryInt(url, "page");
        // getQueryInt gives 0 for a non-numeric value too, so "page=abc" becomes page=2.
        if (page <= 0) return setQueryInt(url, "page", 2);
        if (__builtin_add_overflow(page, 1, &next)) return std::string(url);
        return setQueryInt(url, "page", next);
    }
    if (hasQueryKey(url, "offset")) {
        // For example offset=40 after a page of 20 items becomes offset=60.
        if (__builtin_add_overflow(getQueryInt(url, "offset"), count, &next))
            return std::string(url);
        return setQueryInt(url, "offset", next);
    }
    return std::string(url);
}

Page parsePage(std::string_view body, std::string_view current_url) {
    Page page;
    auto parsed = pkg::jsonio::parse_json_ordered(body);
    // An unparsable body leaves paginated false, which runPaginated handles as a single page or as
    // the end.
    if (!parsed) return page;
    ordered_json& doc = *parsed;

    if (doc.is_array()) {
        page.items = std::move(doc);
        page.next = bumpedOrNone(current_url, static_cast<std::int64_t>(page.items.size()));
        page.paginated = true;
        return page;
    }
    if (!doc.is_object()) return page;
    auto data = doc.find("data");
    if (data == doc.end()) return page;

    if (data->is_array()) {
        page.items = std::move(*data);
        if (auto next = doc.find("next"); next != doc.end() && next->is_string() &&
                                          !next->get_ref<const std::string&>().empty()) {
            // A relative link is relative to this page. One that cannot be
            // resolved is kept as sent, and its request fails naming it.
            const auto& link = next->get_ref<const std::string&>();
            // The resolved link is used as is; it is not bumped or checked against the current
            // page.
            page.next = pkg::http::ResolveReference(current_url, link).value_or(link);
        } else {
            page.next = bumpedOrNone(current_url, static_cast<std::int64_t>(page.items.size()));
        }
        page.paginated = true;
        return page;
    }
    if (!data->is_object()) return page;

    auto found = firstArrayWithTotal(*data);
    if (found.list == nullptr) return page;
    page.items = std::move(*found.list);
    page.paginated = true;
    auto count = static_cast<std::int64_t>(page.items.size());
    auto limit = readInt(doc, "limit");
    auto offset = readInt(doc, "offset");
    // readInt gives 0 when total is missing, so there is no next page. With total=100 and 20
    // items, offset=60 gives offset=80 next, while offset=80 stops because 80 < 80 fails.
    if (found.total > 0 && offset < found.total - count) {
        page.next = setQueryInt(current_url, "offset", offset + count);
        // The response's limit is carried only when the URL has no usable limit; limit=0 or a
        // non-numeric limit also reads as 0 here.
        if (limit > 0 && getQueryInt(current_url, "limit") == 0)
            page.next = setQueryInt(page.next, "limit", limit);
    }
    return page;
}

Status runPaginated(const Context& ctx, const pkg::iostreams::IOStreams& io,
                    pkg::http::Client& client, const PaginateRequest& req) {
    const bool silent = req.silent == Silent::yes;
    // Held deflated: JSON packs several times smaller, and a million items
    // make some 60 MB of it.
    DeflatedText doc;
    // Left open here; each page adds items, and the closing bracket with the counts is appended
    // after the loop.
    QUON_TRY(doc.append(R"({"data":[)"));
    std::int64_t pages = 0;
    std::int64_t items = 0;
    bool wrote_item = false;
    std::unordered_set<std::string> fetched;
    std::string url = req.url;
    // Like the token, the user's headers stay with the origin they were
    // given for: next links elsewhere get neither.
    const HeaderMap no_headers;

    while (true) {
        // Inserted before the request, so a next link pointing back at the first URL is caught
        // too.
        fetched.insert(url);
        const HeaderMap& headers = sameOrigin(url, req.url) ? req.headers : no_headers;
        auto resp = QUON_TRY(doRaw(ctx, client, "GET", url,
                                   knownBearer(tokenForURL(url, req.api_host, req.token)),
                                   std::nullopt, req.user_agent, headers));
        // Items gathered from earlier pages are not printed; only this response's body goes out.
        if (!isSuccess(resp.status)) {
            QUON_TRY(writeBytes(io, resp.body));
            return statusToExit(resp.status);
        }
        Page page = parsePage(resp.body, url);
        ++pages;
        if (!page.paginated) {
            // A later page of unknown shape ends the walk and keeps what was gathered; only the
            // first page falls back to printing the body as is.
            if (pages > 1) break;
            *io.err_out << "warning: response shape doesn't look paginated; emitting single page\n";
            if (silent) return {};
            return writeOutput(io, resp.body, req.jq_expr, Pretty::no);
        }
        items += static_cast<std::int64_t>(page.items.size());
        if (!silent) {
            std::string text;
            pkg::jsonio::Writer w(text, pkg::jsonio::Layout::compact);
            for (const auto& item : page.items) {
                // wrote_item persists across pages, so the comma also separates the last item of
                // one page from the first of the next.
                if (wrote_item) text.push_back(',');
                wrote_item = true;
                w.value(item);
            }
            // The writer's status is checked once, after every item of the page.
            if (!w.status()) return fail(w.status().error().wrap("encode page"));
            QUON_TRY(doc.append(text));
        }
        if (page.next.empty()) break;
        // Stops an endless walk when a server points back to a page already seen.
        if (fetched.contains(page.next))
            return fail("pagination loop: next page {} was already fetched", page.next);
        url = std::move(page.next);
    }

    // In silent mode every page is still fetched, so request and HTTP errors still surface, but
    // nothing is printed.
    if (silent) return {};
    // In fmt, "}}" writes a single brace, which closes the object opened before the loop.
    QUON_TRY(doc.append(fmt::format(R"(],"page_count":{},"total_items":{}}})", pages, items)));
    // The deflated stream is finished before it is joined or read back.
    QUON_TRY(doc.finish());
    // A jq expression needs the whole document inflated into one string; otherwise it is written
    // piece by piece.
    if (!req.jq_expr.empty()) return runJQ(io, QUON_TRY(doc.join()), req.jq_expr);
    QUON_TRY(doc.read([&](std::string_view piece) { return writeBytes(io, piece); }));
    return writeBytes(io, "\n");
}

} // namespace quon::cmd::api
