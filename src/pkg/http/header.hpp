#pragma once

#include <string_view>

namespace quon::pkg::http {

// Whether a header name is an HTTP token: letters, digits and
// !#$%&'*+-.^_`|~, at least one of them.
bool IsHeaderName(std::string_view name);

// Whether a header value can go on the wire as one header: CR or LF would end
// it early and let the rest be read as further headers or a second request;
// NUL would cut it short.
bool IsHeaderValue(std::string_view value);

} // namespace quon::pkg::http
