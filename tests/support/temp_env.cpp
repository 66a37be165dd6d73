/*
 * Implements TempDir, which creates a uniquely named directory through mkdtemp and deletes it
 * recursively on destruction, and ScopedEnv, which records each variable's value before its first
 * change through that object and restores all recorded values when destroyed. A change to TZ also
 * reruns tzset so later local-time conversions use it.
 */
#include "support/temp_env.hpp"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <time.h>

namespace quon::testing {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quon-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so tmpl holds the created path afterwards; failure
    // throws instead of leaving path_ empty.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; make them removable.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, const std::string& content,
                          std::filesystem::perms perms) const {
    auto p = path_ / name;
    // Permissions are applied after the temporary stream has written and closed, so a read-only
    // mode cannot block the write.
    std::ofstream(p) << content;
    std::filesystem::permissions(p, perms);
    return p.string();
}

namespace {

// localtime_r does not look at TZ again by itself.
void changed(const std::string& name) {
    if (name == "TZ") ::tzset();
}

} // namespace

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
        changed(name);
    }
}

void ScopedEnv::remember(const std::string& name) {
    // Only the first change is recorded, so setting a name twice still restores the value from
    // before this object touched it.
    if (saved_.count(name) != 0) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    changed(name);
    return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
    changed(name);
    return *this;
}

} // namespace quon::testing
