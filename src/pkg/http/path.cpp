/*
 * Percent-encodes one URL path segment, leaving only unreserved characters (letters, digits, - _ .
 * ~) as they are.
 */
#include "pkg/http/path.hpp"

#include <fmt/format.h>

namespace quon::pkg::http {

namespace {

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

} // namespace

std::string PathEscape(std::string_view segment) {
    // Dots are escaped only when the whole segment is "." or "..", so ".." becomes "%2E%2E" and is
    // not read as a dot segment, while "a.b" stays.
    const bool dots = segment == "." || segment == "..";
    std::string out;
    out.reserve(segment.size());
    for (char c : segment) {
        if (unreserved(c) && !(dots && c == '.'))
            out.push_back(c);
        else
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

} // namespace quon::pkg::http
