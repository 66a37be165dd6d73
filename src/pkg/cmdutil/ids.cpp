/*
 * Parses ids typed on the command line and builds escaped endpoint paths. Both ParseID overloads
 * parse through cli::parse_decimal, and the rule form builds its refusal from the quoted text.
 */
#include "pkg/cmdutil/ids.hpp"

#include <fmt/format.h>

#include "cli/quote.hpp"
#include "cli/strconv.hpp"
#include "pkg/http/path.hpp"

namespace quon::pkg::cmdutil {

std::optional<std::int64_t> ParseID(std::string_view text, IdRange range) {
    auto id = cli::parse_decimal(text);
    // Zero and negative ids are refused only under IdRange::positive.
    if (!id || (range == IdRange::positive && *id < 1)) return std::nullopt;
    return *id;
}

Result<std::int64_t> ParseID(std::string_view text, const IdRule& rule) {
    auto id = cli::parse_decimal(text);
    if (id && (rule.range == IdRange::any || *id > 0)) return *id;
    // The message is a runtime view, hence fmt::runtime; a message without "{}" leaves the quoted
    // id unused.
    std::string message = fmt::format(fmt::runtime(rule.message), cli::quote(text));
    // The parser's reason is appended only for unparseable text; a range refusal has none to show.
    if (!id && rule.reason == IdReason::shown) return fail(id.error().wrap(message));
    return fail(Error(std::move(message)));
}

std::string IdPath(std::string_view base, std::string_view id, std::string_view suffix) {
    std::string path(base);
    path += '/';
    path += http::PathEscape(id);
    path += suffix;
    return path;
}

} // namespace quon::pkg::cmdutil
