#pragma once

#include <optional>
#include <string>
#include <string_view>

// The functions of the i18n plugin: phone numbers (libphonenumber) and case
// mapping (ICU). Those libraries with protobuf and abseil under them would
// add some 4 MiB and start-up time to every run; in a plugin they are loaded
// only by the commands that need them.
//
// The plugin is built in the same tree with the same compiler as the
// program, so the table may pass standard library types.
namespace quon::pkg::i18n {

struct Api {
    bool (*is_valid_international)(std::string_view text);
    std::optional<std::string> (*format_international)(std::string_view text,
                                                       std::string_view region);
    std::string (*region_of)(std::string_view text);
    // Unicode's simple lower-case mapping of one code point.
    char32_t (*lower_rune)(char32_t rune);
};

// Loads the plugin on first use, unless its objects are linked into the
// program (the test programs). It is looked for in ../lib/quon/ next to the
// running program when that sits in a bin directory (an installed quon) and
// then in lib/quon/ beside it (the build tree); a copy that another user
// could have planted or replaced is refused (plugin_path.hpp). A program
// without its plugin cannot go on: the failure is reported on standard error
// and the process exits with status 1.
const Api& Plugin();

} // namespace quon::pkg::i18n

// What the plugin exports.
extern "C" const quon::pkg::i18n::Api* quon_i18n_api();
