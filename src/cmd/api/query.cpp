/*
 * Parses, edits and rebuilds URL query strings. splitURL cuts a URL into the part before '?', the
 * query and the fragment. parseQuery decodes the pairs into a key-sorted map, and joinURL
 * re-encodes it, so any edit sorts keys and normalises escapes. A pair that cannot be decoded
 * would be lost in re-encoding, so checkQuery refuses such pairs up front. URLs splitURL rejects
 * are appended to as plain text rather than rebuilt. getQueryInt and setQueryInt read and replace
 * integer parameters, such as the page and offset numbers used in pagination.
 */
#include "cmd/api/query.hpp"

#include <charconv>
#include <map>
#include <optional>

#include "cli/quote.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/numbers.hpp"

namespace quon::cmd::api {

namespace {

// Parsed query: keys in byte order, values in the order they appeared.
using Values = std::map<std::string, std::vector<std::string>>;

struct SplitURL {
    std::string before_query;
    std::string query;
    std::string fragment; // with its leading "#", or empty
};

// -1 marks a byte that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool escapesValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        // Both hex digits must exist and be valid; "%4" at the end or "%zz" fails.
        if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
        // Skips the two digits, so the byte after them is checked next.
        i += 2;
    }
    return true;
}

// Splits a URL into the part before the query, the query and the fragment.
// Control characters anywhere, or a broken %-escape outside the query, make
// the URL unparsable.
std::optional<SplitURL> splitURL(std::string_view url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    SplitURL out;
    // The fragment is cut off first, so a '?' inside it is not taken as the start of the query.
    auto hash = url.find('#');
    if (hash != std::string_view::npos) {
        out.fragment = std::string(url.substr(hash));
        url = url.substr(0, hash);
    }
    auto q = url.find('?');
    // Without a '?', substr(0, npos) keeps the whole URL and the query stays empty.
    out.before_query = std::string(url.substr(0, q));
    if (q != std::string_view::npos) out.query = std::string(url.substr(q + 1));
    // The query is not checked here; decodePair judges each of its pairs.
    if (!escapesValid(out.before_query) || !escapesValid(out.fragment)) return std::nullopt;
    return out;
}

// Calls `each` with every non-empty "key=value" pair of a raw query.
template <class F> void forEachPair(std::string_view query, F each) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Empty pairs, such as from "a=1&&b=2" or a trailing '&', are skipped.
        if (!pair.empty()) each(pair);
    }
}

struct Pair {
    std::string key, value;
};

// A ";" is not taken as a separator, so a pair holding one cannot be
// decoded, nor one with a broken %-escape.
std::optional<Pair> decodePair(std::string_view pair) {
    if (pair.find(';') != std::string_view::npos) return std::nullopt;
    // A pair without '=' is a key with an empty value: "flag" becomes flag="".
    auto eq = pair.find('=');
    auto key = pkg::http::QueryUnescape(pair.substr(0, eq));
    auto value = pkg::http::QueryUnescape(eq == std::string_view::npos ? std::string_view{}
                                                                       : pair.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    return Pair{std::move(*key), std::move(*value)};
}

// Pairs that cannot be decoded are left out; checkQuery refuses a user's
// URL holding one before it comes to this.
Values parseQuery(std::string_view query) {
    Values values;
    forEachPair(query, [&](std::string_view pair) {
        // Repeated keys keep all their values in order of appearance.
        if (auto p = decodePair(pair)) values[p->key].push_back(std::move(p->value));
    });
    return values;
}

std::string encodeQuery(const Values& values) {
    std::string out;
    // std::map iterates keys in byte order, which is where the sorting of every rebuilt query
    // comes from.
    for (const auto& [key, list] : values) {
        for (const auto& v : list) {
            if (!out.empty()) out.push_back('&');
            out += pkg::http::QueryEscape(key);
            // '=' is always written, so a bare "flag" comes back as "flag=".
            out.push_back('=');
            out += pkg::http::QueryEscape(v);
        }
    }
    return out;
}

std::string joinURL(const SplitURL& u, const Values& values) {
    std::string out = u.before_query;
    auto query = encodeQuery(values);
    // An empty map drops the '?' entirely.
    if (!query.empty()) out += "?" + query;
    out += u.fragment;
    return out;
}

std::optional<std::int64_t> atoi64(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing text or overflow is refused: "12abc" and "99999999999999999999" both give nullopt.
    if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

std::vector<std::string> sortedKeys(const FieldMap& fields) {
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    // FieldMap is a std::map, so its keys already come in byte order.
    for (const auto& [k, v] : fields)
        keys.push_back(k);
    return keys;
}

std::string fieldText(const nlohmann::json& value) {
    // Strings come out raw, without the quotes dump would add.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        std::string out;
        pkg::jsonio::append_text_float(out, value.get<double>());
        return out;
    }
    // Null, arrays and objects fall back to their JSON text.
    return value.dump();
}

Status checkQuery(std::string_view url) {
    auto u = splitURL(url);
    // An unparsable URL is only ever appended to, never re-encoded.
    if (!u) return {};
    std::optional<std::string_view> bad;
    forEachPair(u->query, [&](std::string_view pair) {
        // Only the first bad pair is kept for the message.
        if (!bad && !decodePair(pair)) bad = pair;
    });
    if (!bad) return {};
    // A ';' gets its own hint, since it may have been meant as a separator.
    if (bad->find(';') != std::string_view::npos)
        return fail("invalid query pair {} in path (write \";\" as %3B)", cli::quote(*bad));
    return fail("invalid query pair {} in path (bad %-escape)", cli::quote(*bad));
}

Result<std::string> appendQuery(std::string_view url, const FieldMap& fields) {
    QUON_TRY(checkQuery(url));
    if (auto u = splitURL(url)) {
        auto values = parseQuery(u->query);
        for (const auto& [key, value] : fields)
            values[key] = {fieldText(value)};
        return joinURL(*u, values);
    }
    // Fallback for URLs splitURL refused: the query is left untouched and fields are added after
    // it, with '&' when a '?' is already there.
    std::string out(url);
    out.push_back(out.find('?') == std::string::npos ? '?' : '&');
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) out.push_back('&');
        first = false;
        out += pkg::http::QueryEscape(key) + "=" + pkg::http::QueryEscape(fieldText(value));
    }
    return out;
}

bool hasQueryKey(std::string_view url, std::string_view key) {
    auto u = splitURL(url);
    // An unparsable URL reports no key, so bumpPageURL sees neither page nor offset.
    if (!u) return false;
    auto values = parseQuery(u->query);
    return values.find(std::string(key)) != values.end();
}

std::int64_t getQueryInt(std::string_view url, std::string_view key) {
    auto u = splitURL(url);
    if (!u) return 0;
    auto values = parseQuery(u->query);
    auto it = values.find(std::string(key));
    if (it == values.end() || it->second.empty()) return 0;
    // Only the first value counts: "page=3&page=7" gives 3.
    return atoi64(it->second.front()).value_or(0);
}

std::string setQueryInt(std::string_view url, std::string_view key, std::int64_t value) {
    auto u = splitURL(url);
    if (!u) return std::string(url);
    auto values = parseQuery(u->query);
    values[std::string(key)] = {std::to_string(value)};
    return joinURL(*u, values);
}

} // namespace quon::cmd::api
