#pragma once

#include <chrono>
#include <string>

#include "pkg/tokenstore/rfc3339.hpp"

namespace quon::cmd::auth::sessions::testing {

// An RFC 3339 time `ago` before now, as the backend would write it.
inline std::string ago(std::chrono::system_clock::duration ago) {
    return "\"" + pkg::tokenstore::FormatRFC3339(std::chrono::system_clock::now() - ago) + "\"";
}

} // namespace quon::cmd::auth::sessions::testing
