/*
 * Locates, reads and writes the YAML configuration. Dir and Path resolve the file under
 * XDG_CONFIG_HOME or HOME. Load parses it with yaml-cpp and the strict check, then fills empty
 * fields with the defaults. Save writes the two known keys to a temporary file and replaces
 * config.yml with it.
 */
#include "pkg/config/config.hpp"

#include <cstdlib>
#include <filesystem>

#include <yaml-cpp/yaml.h>

#include "base/files.hpp"
#include "pkg/config/strict_yaml.hpp"

namespace quon::pkg::config {

const std::vector<std::string>& DefaultScopes() {
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid for the rest of the program.
    static const std::vector<std::string> scopes = {
        "campaigns:read", "campaigns:write", "calls:read",    "calls:trigger",    "contacts:read",
        "contacts:write", "flows:read",      "flows:trigger", "webhooks:trigger", "stats:read",
    };
    return scopes;
}

Config defaultConfig() {
    return Config{kDefaultHost, DefaultScopes()};
}

namespace {

std::string clean(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    // Trailing slashes are stripped, but a lone "/" is kept because the loop stops at one
    // character.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Reads the two known keys; anything else in the document is ignored.
Result<Config> parse(const std::string& text) {
    Config cfg;
    try {
        YAML::Node root = YAML::Load(text);
        // The strict check runs after YAML::Load, so yaml-cpp's own syntax errors are reported
        // first.
        QUON_TRY(CheckStrictYAML(text));
        // An empty document gives a Config with empty fields, which Load then replaces with the
        // defaults.
        if (root.IsNull()) return cfg;
        if (!root.IsMap())
            return fail("cannot unmarshal {} into a mapping",
                        root.IsSequence() ? "a sequence" : "a scalar");
        if (auto host = root["host"]; host && !host.IsNull()) cfg.host = host.as<std::string>();
        if (auto scopes = root["default_scopes"]; scopes && !scopes.IsNull()) {
            if (!scopes.IsSequence()) return fail("default_scopes: want a list of strings");
            cfg.default_scopes = scopes.as<std::vector<std::string>>();
        }
    } catch (const YAML::Exception& e) {
        return fail("{}", e.what());
    }
    return cfg;
}

} // namespace

Result<std::string> Dir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return clean(std::filesystem::path(xdg) / "quon");
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return fail("resolve home dir: $HOME is not defined");
    return clean(std::filesystem::path(home) / ".config" / "quon");
}

Result<std::string> Path() {
    return QUON_TRY(Dir()) + "/config.yml";
}

Result<Config> Load() {
    std::string path = QUON_TRY(Path());
    auto text = read_file(path);
    if (!text) {
        // Only a missing file falls back to the defaults; any other read failure is reported with
        // the path.
        if (text.error().is(ErrorId::not_found)) return defaultConfig();
        return fail("read {}: {}", path, text.error().message());
    }
    Config cfg = QUON_TRY(wrap_error(parse(*text), "parse " + path));
    if (cfg.host.empty()) cfg.host = kDefaultHost;
    if (cfg.default_scopes.empty()) cfg.default_scopes = DefaultScopes();
    return cfg;
}

Status Save(const Config* config) {
    if (config == nullptr) return fail("config: nil");
    std::string dir = QUON_TRY(Dir());
    QUON_TRY(make_private_dirs(dir));

    // The layout is ours (list entries indented four spaces); yaml-cpp only
    // decides how each scalar must be quoted.
    auto scalar = [](const std::string& v) {
        YAML::Emitter e;
        e << v;
        return std::string(e.c_str());
    };
    // Each scalar goes through the emitter to get whatever quoting YAML needs. An empty scope list
    // is written as "[]" so the key stays present.
    std::string bytes = "host: " + scalar(config->host) + "\ndefault_scopes:";
    if (config->default_scopes.empty()) bytes += " []";
    for (const auto& scope : config->default_scopes)
        bytes += "\n    - " + scalar(scope);
    bytes += "\n";

    // The temporary file sits in the same directory as config.yml, and only the final replace
    // touches the real file.
    std::string tmp = dir + "/config.yml.tmp";
    QUON_TRY(wrap_error(write_private_file(tmp, bytes), "write tmp"));
    QUON_TRY(wrap_error(replace_file(tmp, dir + "/config.yml"), "rename"));
    return {};
}

} // namespace quon::pkg::config
