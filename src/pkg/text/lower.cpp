/*
 * Lowercases UTF-8 text one code point at a time. ASCII A–Z are shifted directly; every other
 * decoded code point, including U+FFFD for invalid bytes, goes through the i18n plugin's
 * lower_rune and is re-encoded.
 */
#include "pkg/text/lower.hpp"

#include "pkg/i18n/api.hpp"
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
            append_rune(out, i18n::Plugin().lower_rune(static_cast<char32_t>(r.value)));
        }
    }
    return out;
}

} // namespace quon::pkg::text
