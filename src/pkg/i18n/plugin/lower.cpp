/*
 * Lower-cases one code point with ICU's u_tolower; a code point with no lower-case mapping comes
 * back unchanged.
 */
#include <unicode/uchar.h>

#include "pkg/i18n/plugin/plugin.hpp"

namespace quon::pkg::i18n::plugin {

char32_t LowerRune(char32_t rune) {
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(rune)));
}

} // namespace quon::pkg::i18n::plugin
