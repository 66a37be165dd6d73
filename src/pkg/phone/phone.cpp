/*
 * Passes each phone-number query unchanged to i18n::Plugin() and returns its answer as is, with no
 * checks added here.
 */
#include "pkg/phone/phone.hpp"

#include "pkg/i18n/api.hpp"

namespace quon::pkg::phone {

bool IsValidInternational(std::string_view text) {
    return i18n::Plugin().is_valid_international(text);
}

std::optional<std::string> FormatInternational(std::string_view text, std::string_view region) {
    return i18n::Plugin().format_international(text, region);
}

std::string RegionOf(std::string_view text) {
    return i18n::Plugin().region_of(text);
}

} // namespace quon::pkg::phone
