#pragma once

#include <chrono>
#include <string>

#include "pkg/record/timestamp.hpp"

namespace quon::testing {

// The RFC 3339 text, in whole seconds, of the moment `ago` before now.
inline std::string RFC3339Ago(std::chrono::seconds ago) {
    auto t = pkg::record::Timestamp::from(std::chrono::system_clock::now() - ago);
    return *pkg::record::format_rfc3339(pkg::record::Timestamp(t.unix_seconds(), 0));
}

} // namespace quon::testing
