/*
 * Decides where the i18n plugin may be and whether a found file may be loaded. PluginCandidates
 * builds the paths from the program's own directory. CheckTrusted resolves links and then runs
 * checkOne on the file and on each directory above it up to the root, failing with the first
 * reason met.
 */
#include "pkg/i18n/plugin_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quon::pkg::i18n {

namespace fs = std::filesystem;

std::vector<fs::path> PluginCandidates(const fs::path& program) {
    const fs::path dir = program.parent_path();
    std::vector<fs::path> candidates;
    // For "/usr/local/bin/quon" this tries "/usr/local/lib/quon/libquon-i18n.so" and then
    // "/usr/local/bin/lib/quon/libquon-i18n.so".
    if (dir.filename() == "bin")
        candidates.push_back(dir.parent_path() / "lib" / "quon" / kPluginFileName);
    candidates.push_back(dir / "lib" / "quon" / kPluginFileName);
    return candidates;
}

namespace {

Status checkOne(const fs::path& p) {
    struct stat st {};
    // uid 0 (root) and the effective user are the only owners accepted.
    if (::lstat(p.c_str(), &st) != 0) return fail("{}: {}", p.string(), std::strerror(errno));
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return fail("{} is owned by another user (uid {})", p.string(), st.st_uid);
    // The sticky bit exempts directories only; a group- or world-writable file still fails.
    const bool shared_sticky_dir = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !shared_sticky_dir)
        return fail("{} is writable by group or others", p.string());
    return {};
}

} // namespace

Status CheckTrusted(const fs::path& path) {
    std::error_code ec;
    // Links resolved, so that what is checked is what gets loaded.
    const fs::path real = fs::canonical(path, ec);
    if (ec) return fail("{}: {}", path.string(), ec.message());
    QUON_TRY(checkOne(real));
    for (fs::path dir = real.parent_path();; dir = dir.parent_path()) {
        QUON_TRY(checkOne(dir));
        // The root's root_path is itself, so the loop stops after "/" has been checked.
        if (dir == dir.root_path()) break;
    }
    return {};
}

} // namespace quon::pkg::i18n
