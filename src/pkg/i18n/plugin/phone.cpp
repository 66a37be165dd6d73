/*
 * Provides the plugin's phone functions over libphonenumber: each one parses the text with parse
 * and then asks the shared util instance to validate it, format it or find its region. The region
 * "ZZ" is libphonenumber's unknown region, so a number parses then only with a leading "+" and
 * country code.
 */
#include <phonenumbers/phonenumberutil.h>

#include "pkg/i18n/plugin/plugin.hpp"

namespace quon::pkg::i18n::plugin {

namespace {

using ::i18n::phonenumbers::PhoneNumber;
using ::i18n::phonenumbers::PhoneNumberUtil;

// The library's instance is made once and is safe to share between threads.
const PhoneNumberUtil& util() {
    return *PhoneNumberUtil::GetInstance();
}

std::optional<PhoneNumber> parse(std::string_view text, std::string_view region) {
    PhoneNumber number;
    if (util().Parse(std::string(text), std::string(region), &number) !=
        PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    return number;
}

} // namespace

bool IsValidInternational(std::string_view text) {
    // Empty text is refused before it reaches the parser.
    if (text.empty()) return false;
    auto number = parse(text, "ZZ");
    return number && util().IsValidNumber(*number);
}

std::optional<std::string> FormatInternational(std::string_view text, std::string_view region) {
    // The caller's region is used here, so a national number such as one without "+" can parse
    // against it.
    auto number = parse(text, region);
    if (!number) return std::nullopt;
    std::string out;
    util().Format(*number, PhoneNumberUtil::INTERNATIONAL, &out);
    return out;
}

std::string RegionOf(std::string_view text) {
    auto number = parse(text, "ZZ");
    // A number that does not parse gives an empty region.
    if (!number) return {};
    std::string region;
    util().GetRegionCodeForNumber(*number, &region);
    return region;
}

} // namespace quon::pkg::i18n::plugin
