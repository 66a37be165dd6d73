#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quon::pkg::http {

// "scheme://host:port" of an absolute http(s) URL, lower-cased and with the
// scheme's default port filled in; nullopt when the URL does not parse.
std::optional<std::string> Origin(std::string_view url);

// A link found in a page at `base`, made absolute the way a browser would
// (RFC 3986 reference resolution): "/x?p=2" and "?p=2" keep the base's origin,
// a whole URL stays itself. nullopt when either does not parse.
std::optional<std::string> ResolveReference(std::string_view base, std::string_view ref);

// Whether two absolute http(s) URLs share scheme, host and port; false when
// either does not parse. Decides where a bearer token may be sent.
bool SameOrigin(std::string_view a, std::string_view b);

// Form encoding of a query key or value: A-Z a-z 0-9 - _ . ~ kept, a blank
// as "+", every other byte as %XX (upper-case hex).
std::string QueryEscape(std::string_view s);

// Form decoding of a query key or value: "+" is a blank and %XX a byte;
// nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> QueryUnescape(std::string_view s);

// "a=1&b=x+y": every pair form-encoded, in the map's (byte) order of keys.
std::string EncodeQuery(const std::map<std::string, std::string>& params);

} // namespace quon::pkg::http
