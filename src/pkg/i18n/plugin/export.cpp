/*
 * Builds the table that the program's loader looks up with dlsym. It is a static constexpr Api
 * holding the plugin's functions, so the returned pointer stays valid for the life of the process.
 */
#include "pkg/i18n/api.hpp"
#include "pkg/i18n/plugin/plugin.hpp"

extern "C" const quon::pkg::i18n::Api* quon_i18n_api() {
    namespace plugin = quon::pkg::i18n::plugin;
    static constexpr quon::pkg::i18n::Api api = {
        .is_valid_international = plugin::IsValidInternational,
        .format_international = plugin::FormatInternational,
        .region_of = plugin::RegionOf,
        .lower_rune = plugin::LowerRune,
    };
    return &api;
}
