#pragma once

#include <optional>
#include <string>
#include <string_view>

// The plugin's side of the table in pkg/i18n/api.hpp.
namespace quon::pkg::i18n::plugin {

bool IsValidInternational(std::string_view text);
std::optional<std::string> FormatInternational(std::string_view text, std::string_view region);
std::string RegionOf(std::string_view text);
char32_t LowerRune(char32_t rune);

} // namespace quon::pkg::i18n::plugin
