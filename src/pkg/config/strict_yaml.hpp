#pragma once

#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::config {

// What yaml-cpp lets through although YAML 1.2 rejects it: a quoted scalar
// that the document ends inside (yaml-cpp closes it at the end of the text,
// so `host: "http://h:9` reads as "http://h:9 "), and characters outside the
// printable set (C0 and C1 controls, DEL, U+FFFE, U+FFFF, bytes that are not
// UTF-8), which it passes on or drops. Fails with yaml-cpp's own message form
// ("yaml-cpp: error at line 1, column 7: ..."). The text should already have
// parsed with yaml-cpp.
Status CheckStrictYAML(std::string_view text);

} // namespace quon::pkg::config
