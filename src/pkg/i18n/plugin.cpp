#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "pkg/i18n/api.hpp"
#include "pkg/i18n/plugin_path.hpp"

// Defined when the plugin's objects are linked into the program itself, as
// in the test programs; the shipped program loads them instead.
#pragma weak quon_i18n_api

namespace quon::pkg::i18n {

namespace {

[[noreturn]] void die(std::string_view why) {
    const std::string line = fmt::format("quon: {}\n", why);
    // Any thread may get here first (the contact import validates phones on
    // a pool), so no exit handlers run.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
}

const Api& load() {
    if (&quon_i18n_api != nullptr) return *quon_i18n_api();
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) die("cannot find the program's own path: " + ec.message());
    const auto candidates = PluginCandidates(program);
    std::string looked_in;
    for (const auto& path : candidates) {
        looked_in += (looked_in.empty() ? "" : ", ") + path.string();
        if (!std::filesystem::exists(path, ec)) continue;
        // Loading runs the library's code as the caller: a copy that
        // someone else could have planted or replaced is refused.
        if (auto trusted = CheckTrusted(path); !trusted)
            die(fmt::format("refusing to load {}: {}", path.string(), trusted.error().message()));
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) die(fmt::format("cannot load {}", ::dlerror()));
        auto entry = reinterpret_cast<decltype(&quon_i18n_api)>(::dlsym(handle, "quon_i18n_api"));
        if (entry == nullptr) die(fmt::format("cannot load {}: no quon_i18n_api", path.string()));
        return *entry();
    }
    die(fmt::format("{} is missing (looked in {}); reinstall quon", kPluginFileName, looked_in));
}

} // namespace

const Api& Plugin() {
    static const Api& api = load();
    return api;
}

} // namespace quon::pkg::i18n
