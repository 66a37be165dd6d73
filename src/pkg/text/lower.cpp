#include "pkg/text/lower.hpp"

#include <unicode/uchar.h>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::text {

std::string ToLower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto r = decode_rune(s, i);
        i += r.width;
        if (r.value < 0x80) {
            const char c = static_cast<char>(r.value);
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            append_rune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(r.value))));
        }
    }
    return out;
}

} // namespace quon::pkg::text
