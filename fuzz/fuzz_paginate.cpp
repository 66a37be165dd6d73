// Feeds arbitrary pages and URLs to the pagination page analysis and the
// query rewriting behind it. Nothing may crash; a page that is not a list
// has no next page; a rewritten query reads back as written and is stable
// under a second rewrite; the next page's number or offset never goes back.
//
// Input: the current URL, a line feed, then the response body.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "cmd/api/paginate.hpp"
#include "cmd/api/query.hpp"

namespace {

using namespace quon::cmd::api;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_set_query(std::string_view url, std::string_view key, std::int64_t value) {
    const auto next = setQueryInt(url, key, value);
    // An unparsable URL comes back unchanged.
    if (next == url && !hasQueryKey(url, key)) return;
    check(getQueryInt(next, key) == value);
    check(setQueryInt(next, key, value) == next);
}

void check_bump(std::string_view url, std::int64_t count) {
    const auto next = bumpPageURL(url, count);
    if (next == url) return;
    if (hasQueryKey(url, "page")) {
        check(getQueryInt(next, "page") > getQueryInt(url, "page"));
    } else {
        check(getQueryInt(next, "offset") >= getQueryInt(url, "offset"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const auto url = input.substr(0, line_end);
    const auto body =
        line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);

    const Page page = parsePage(body, url);
    check(page.items.is_array());
    if (!page.paginated) check(page.next.empty() && page.items.empty());

    const auto count = static_cast<std::int64_t>(page.items.size());
    check_bump(url, count);
    for (const std::int64_t value :
         {count, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max()})
        check_set_query(url, "offset", value);
    return 0;
}
