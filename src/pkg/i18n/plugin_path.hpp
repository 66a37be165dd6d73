#pragma once

#include <filesystem>
#include <vector>

#include "base/error.hpp"

namespace quon::pkg::i18n {

inline constexpr const char* kPluginFileName = "libquon-i18n.so";

// Where the plugin of the program at `program` (its real path) may be, in
// the order tried: ../lib/quon/ only when the program sits in a directory
// named "bin" (an installed layout, where the parent is the installation's
// prefix), then lib/quon/ beside the program (the build tree). A program
// copied anywhere else never looks above its own directory, whose parent may
// be a temporary directory that anyone can write.
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& program);

// Whether the library at `path` may be loaded into this process: it and every
// directory above it must be owned by root or by the user running the
// program, and none may be writable by group or others; a directory with the
// sticky bit (such as /tmp) is allowed to be, since others cannot replace
// what it holds. Fails with the reason ("/tmp/x/lib is writable by group or
// others").
Status CheckTrusted(const std::filesystem::path& path);

} // namespace quon::pkg::i18n
