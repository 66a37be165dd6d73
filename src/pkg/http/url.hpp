#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quon::pkg::http {

// "scheme://host:port" of an absolute http(s) URL, lower-cased and with the
// scheme's default port filled in; nullopt when the URL does not parse.
std::optional<std::string> Origin(std::string_view url);

} // namespace quon::pkg::http
