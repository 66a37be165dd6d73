/*
 * Test helpers that undo their effects on destruction. ScopedEnv records an environment variable's
 * current value, or that it was unset, then sets or unsets it, and puts the recorded state back
 * when it goes out of scope. TempDir creates a uniquely named directory under the system temp path
 * and deletes the whole tree when it goes out of scope.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace quon::pkg::tokenstore::testing {

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is captured before apply runs, so the destructor restores what was there
        // before, including its absence.
        if (const char* old = std::getenv(name)) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
        // tzset makes the C library re-read TZ, so local-time conversions see the new zone at once
        // instead of a cached one.
        if (std::string_view(name_) == "TZ") ::tzset();
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh directory removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quon-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a
        // writable string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace quon::pkg::tokenstore::testing
