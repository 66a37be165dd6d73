#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace quon::pkg::config {

// The service's default API host, used when config.yml names none.
inline constexpr const char* kDefaultHost = "https://api.quon.example";

// Scopes requested at login when neither --scope nor config.yml name any.
const std::vector<std::string>& DefaultScopes();

struct Config {
    std::string host;                        // never empty after Load
    std::vector<std::string> default_scopes; // never empty after Load
};

// $XDG_CONFIG_HOME/quon, or <home>/.config/quon. Not created by reading.
Result<std::string> Dir();
// Dir() + "/config.yml".
Result<std::string> Path();
// Reads config.yml; a missing file gives the defaults.
Result<Config> Load();
// Replaces config.yml atomically (temporary file of mode 0600, rename).
Status Save(const Config* config);

Config defaultConfig();

} // namespace quon::pkg::config
