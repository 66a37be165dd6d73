/*
 * Wraps POSIX calls for reading, writing and renaming files and for creating directories, turning
 * each errno into an Error whose message names the operation and the path. The local Fd holder
 * closes its descriptor on every early return. write_private_file takes the descriptor back from
 * Fd before its own close, so a failing close is reported instead of lost.
 */
#include "base/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quon {

// Lower-cases the first letter so the text reads well after "open PATH: "; "No such file or
// directory" becomes "no such file or directory".
std::string errno_text(int err) {
    std::string text = std::strerror(err);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

Result<std::string> read_file(const std::string& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        // errno is saved before errno_text and fmt::format run, since either could change it.
        int err = errno;
        return fail(Error(fmt::format("open {}: {}", path, errno_text(err)),
                          err == ENOENT ? ErrorId::not_found : ErrorId::none));
    }
    std::string data;
    // Reads in 64 KiB chunks into a stack buffer and appends each chunk until read returns 0 at
    // end of file.
    char buf[64 * 1024];
    while (true) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("read {}: {}", path, errno_text(errno));
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

Status write_private_file(const std::string& path, std::string_view bytes) {
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (f.fd < 0) return fail("open {}: {}", path, errno_text(errno));
    // An existing file keeps its mode through O_TRUNC; secrets must not.
    if (::fchmod(f.fd, 0600) != 0) return fail("chmod {}: {}", path, errno_text(errno));
    QUON_TRY(write_all(f.fd, bytes, path));
    // Clearing f.fd makes the Fd destructor skip the descriptor, so it is closed exactly once and
    // a failing close comes back as an error.
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) return fail("close {}: {}", path, errno_text(errno));
    return {};
}

Status write_all(int fd, std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write {}: {}", name, errno_text(errno));
        }
        // A short write leaves the rest of the bytes for the next pass; n is not negative here.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Status replace_file(const std::string& tmp, const std::string& target) {
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        // errno is saved before unlink can overwrite it, so the error names the rename failure.
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("rename {} {}: {}", tmp, target, errno_text(err));
    }
    return {};
}

Status make_private_dirs(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path p(dir);
    std::filesystem::path partial;
    for (const auto& part : p) {
        partial /= part;
        // Skips a bare root such as "/" so mkdir is never tried on it; a relative path starts with
        // its first component.
        if (partial == partial.root_path()) continue;
        // EEXIST is also returned for an existing non-directory. The is_directory check after the
        // loop catches that case for the final path. Existing directories keep their own mode.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("mkdir {}: {}", partial.string(), errno_text(errno));
    }
    if (!std::filesystem::is_directory(p, ec)) return fail("mkdir {}: not a directory", dir);
    return {};
}

} // namespace quon
