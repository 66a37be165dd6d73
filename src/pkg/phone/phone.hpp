#pragma once

#include <optional>
#include <string>
#include <string_view>

// Phone numbers through libphonenumber's international numbering metadata.
namespace quon::pkg::phone {

// Whether the text is a number that libphonenumber deems valid for its
// region, written with its country calling code after a "+" (parsed with no
// default region, so national numbers are not).
bool IsValidInternational(std::string_view text);

// The number in international format ("+91 98765 43210"), parsed with the
// default region `region` ("ZZ": none); nullopt when it does not parse.
// Validity is not checked.
std::optional<std::string> FormatInternational(std::string_view text, std::string_view region);

// The region (ISO 3166 code, "IN") of a number that parses without a
// default region; empty otherwise.
std::string RegionOf(std::string_view text);

} // namespace quon::pkg::phone
