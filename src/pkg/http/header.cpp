/*
 * Checks header names and values before sending: a name must be a nonempty run of token
 * characters, and a value must contain no CR, LF or NUL.
 */
#include "pkg/http/header.hpp"

namespace quon::pkg::http {

bool IsHeaderName(std::string_view name) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (char c : name) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && extra.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool IsHeaderValue(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace quon::pkg::http
