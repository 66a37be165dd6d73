#pragma once

#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::oauth {

// Opens `url` in the user's browser through xdg-open (found on PATH), with
// the URL as its only argument and no terminal attached. Returns once the
// opener has started; it is reaped in the background. A failure to start
// reads "oauth: launch xdg-open: ...".
Status Open(std::string_view url);

} // namespace quon::pkg::oauth
