/*
 * Turns an envelope's success flag into a status, preferring the backend's own error text when it
 * gave one.
 */
#include "pkg/cmdutil/request.hpp"

namespace quon::pkg::cmdutil {

Status CheckSuccess(bool success, std::string_view error) {
    if (success) return {};
    if (!error.empty()) return fail("backend: {}", error);
    return fail("backend returned success=false");
}

} // namespace quon::pkg::cmdutil
