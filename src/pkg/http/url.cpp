/*
 * Offers URL helpers. Origin and ResolveReference parse through libcurl's URL API; the CURLU
 * handle sits in a unique_ptr with UrlDeleter, so every early return frees it, and part copies one
 * component out and releases libcurl's buffer. SameOrigin compares two Origin results, while
 * QueryEscape, QueryUnescape and EncodeQuery do form encoding by hand.
 */
#include "pkg/http/url.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

namespace quon::pkg::http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Gives nullopt on any libcurl error or an absent component, such as a URL with no host.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string s(text);
    curl_free(text);
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> Origin(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return std::nullopt;
    std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME, 0);
    auto host = part(u.get(), CURLUPART_HOST, 0);
    auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::string origin = *scheme + "://" + *host + ":" + *port;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

std::optional<std::string> ResolveReference(std::string_view base, std::string_view ref) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return std::nullopt;
    // curl_url_set needs NUL-terminated text, which a string_view may not be.
    std::string base_text(base), ref_text(ref);
    if (curl_url_set(u.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Setting a URL on a handle that holds one resolves it against that one.
    if (curl_url_set(u.get(), CURLUPART_URL, ref_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return part(u.get(), CURLUPART_URL, 0);
}

bool SameOrigin(std::string_view a, std::string_view b) {
    auto first = Origin(a);
    // The first result must be present, so two URLs that both fail to parse (two nullopts) do not
    // count as the same origin.
    return first && first == Origin(b);
}

std::string QueryEscape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Reading bytes as unsigned char keeps c >> 4 within 0..15 for bytes above 0x7f: 0xE9 becomes
    // "%E9".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> QueryUnescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Fails when fewer than two characters follow "%" ("a%2") or when either of them is
            // not hex ("%zz").
            if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string EncodeQuery(const std::map<std::string, std::string>& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        // The map's key order makes the output the same every time: {b:"x y", a:"1"} gives
        // "a=1&b=x+y".
        if (!out.empty()) out.push_back('&');
        out += QueryEscape(key) + "=" + QueryEscape(value);
    }
    return out;
}

} // namespace quon::pkg::http
