#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quon::testing {

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `content` to `name` in the directory with the given permissions.
    std::string file(const std::string& name, const std::string& content,
                     std::filesystem::perms perms) const;

  private:
    std::filesystem::path path_;
};

// Sets or unsets environment variables for the lifetime of the object and
// restores the previous values afterwards.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    // Sets `name` to `value`, or removes it when `value` is nullopt.
    ScopedEnv(const std::string& name, std::optional<std::string> value) {
        value ? set(name, *value) : unset(name);
    }
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ScopedEnv& set(const std::string& name, const std::string& value);
    ScopedEnv& unset(const std::string& name);

  private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace quon::testing
