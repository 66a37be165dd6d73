#pragma once

#include <string>
#include <string_view>

namespace quon::pkg::http {

// An id typed by the user made into one path segment: A-Z a-z 0-9 - _ . ~
// kept, every other byte as %XX (upper-case hex), and the segments "." and
// ".." encoded whole. So "/", "?", "#" or ".." in an id cannot make a
// request reach another endpoint.
std::string PathEscape(std::string_view segment);

} // namespace quon::pkg::http
