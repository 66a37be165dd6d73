#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cmd/api/output.hpp"
#include "cmd/api/request.hpp"
#include "pkg/http/http.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::cmd::api {

// What one page tells the pagination loop.
struct Page {
    std::string next; // empty: last page
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    bool paginated = false; // the body had a known list shape
};

// Recognises a bare array, {"data": [...], "next": URL} (a relative URL
// resolved against the current one) and
// {"data": {<list>, "total": N}, "limit": L, "offset": O}.
Page parsePage(std::string_view body, std::string_view current_url);

// The first array member of `object` other than "total" (in document
// order), moved out, and the integer "total".
struct ListWithTotal {
    nlohmann::ordered_json* list = nullptr;
    std::int64_t total = 0;
};
ListWithTotal firstArrayWithTotal(nlohmann::ordered_json& object);

// An integral member of an object; 0 when absent or not an integer.
std::int64_t readInt(const nlohmann::ordered_json& object, std::string_view key);

// The URL of the following page: page+1 (2 after a page below 1), or
// offset+count; the URL unchanged when it has neither or the next number
// would not fit in 64 bits.
std::string bumpPageURL(std::string_view url, std::int64_t count);

enum class Silent { no, yes };

struct PaginateRequest {
    std::string url;
    std::string api_host; // only URLs of this origin get the token
    std::string token;
    std::string user_agent;
    HeaderMap headers; // only for URLs of the first URL's origin
    std::string jq_expr;
    Silent silent = Silent::no;
};

// Follows next-page hints from the first URL and prints every item as one
// document {"data": [...], "page_count": N, "total_items": M}.
Status runPaginated(const Context& ctx, const pkg::iostreams::IOStreams& io,
                    pkg::http::Client& client, const PaginateRequest& req);

} // namespace quon::cmd::api
