#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quon::cmd::api {

// Field values are integers, doubles, booleans or strings.
using FieldMap = std::map<std::string, nlohmann::json>;
// Canonical header name to its values in the order given; names iterate in
// byte order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

enum class Inference { typed, strings_only };

// Whether an upper-cased method is one this command sends.
bool validMethod(std::string_view method);

// The request URL for a path typed by the user: whole URLs unchanged,
// anything else under the host's /api/v1.
Result<std::string> buildURL(std::string_view host, std::string_view path);

// "x-trace" -> "X-Trace"; names with characters a header name cannot hold
// stay as typed.
std::string canonicalHeaderKey(std::string_view name);

// "Key: Value" items by canonical name. A name that is no HTTP token or a
// value holding CR, LF or NUL is refused: either could smuggle further
// headers, or a whole second request, past the ones we send.
Result<HeaderMap> parseHeaders(const std::vector<std::string>& items);
Result<FieldMap> parseFields(const std::vector<std::string>& items, Inference inference);

// The typed value of a field's text: integer, then double, then boolean,
// else the text itself.
nlohmann::json coerce(std::string_view text);

} // namespace quon::cmd::api
