#include "pkg/tokenstore/authfile.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "base/files.hpp"
#include "pkg/config/config.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/tokenstore/json_text.hpp"

namespace quon::pkg::tokenstore {

namespace {

Status removeFile(const std::string& path) {
    if (std::remove(path.c_str()) != 0) return fail("remove {}: {}", path, errno_text(errno));
    return {};
}

// An exclusive lock on auth.json.lock for one read-change-write of
// auth.json, so that parallel runs each see the others' changes. The lock
// file stays: removing it would let two runs lock different files.
class FileLock {
  public:
    static Result<FileLock> acquire(const std::string& path) {
        std::string lock_path = path + ".lock";
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return fail("lock {}: {}", lock_path, errno_text(errno));
        FileLock lock(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return fail("lock {}: {}", lock_path, errno_text(errno));
        }
        return lock;
    }
    FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace

Result<std::string> fallbackPath() {
    return QUON_TRY(config::Dir()) + "/auth.json";
}

std::string mustFallbackPath() {
    auto path = fallbackPath();
    return path ? *path : "<unknown>";
}

Result<TokenMap> parseTokenMap(std::string_view text) {
    TokenMap tokens;
    if (text.empty()) return tokens;
    auto doc = QUON_TRY(jsonio::parse_json(text));
    if (doc.is_null()) return tokens;
    if (!doc.is_object()) return fail("cannot unmarshal {} into a map of tokens", doc.type_name());
    for (const auto& [key, value] : doc.items())
        tokens.emplace(key, QUON_TRY(tokenFromValue(value)));
    return tokens;
}

std::string formatTokenMap(const TokenMap& tokens) {
    std::string out;
    jsonio::Writer w(out, jsonio::Layout::indented);
    w.begin_object();
    for (const auto& [key, token] : tokens) {
        w.key(key);
        writeToken(w, token);
    }
    w.end_object();
    return out;
}

Status writeTokenMap(const std::string& path, const TokenMap& tokens) {
    return replace_file_privately(path, path + ".tmp", formatTokenMap(tokens));
}

Status storeInFile(std::string_view key, const Token& token) {
    std::string path = QUON_TRY(fallbackPath());
    QUON_TRY(make_private_dirs(std::filesystem::path(path).parent_path().string()));
    auto lock = QUON_TRY(FileLock::acquire(path));

    TokenMap tokens;
    auto data = read_file(path);
    if (data) {
        // A corrupt file holds nothing we could use; the write replaces it.
        if (auto parsed = parseTokenMap(*data)) tokens = std::move(*parsed);
    } else if (!data.error().is(ErrorId::not_found)) {
        // Starting empty would drop the tokens of other hosts we merely
        // could not read this time.
        return fail("read {}: {}", path, data.error().message());
    }
    tokens.insert_or_assign(std::string(key), token);
    return writeTokenMap(path, tokens);
}

Status removeFromFile(std::string_view key) {
    std::string path = QUON_TRY(fallbackPath());
    // Most removals find no file: they need no lock (and create no lock file).
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return {};
    auto lock = QUON_TRY(FileLock::acquire(path));
    auto data = read_file(path);
    if (!data) {
        if (data.error().is(ErrorId::not_found)) return {};
        return fail(data.error());
    }
    auto parsed = parseTokenMap(*data);
    if (!parsed) return removeFile(path);
    TokenMap& tokens = *parsed;
    auto it = tokens.find(key);
    if (it == tokens.end()) return {};
    tokens.erase(it);
    if (tokens.empty()) return removeFile(path);
    return writeTokenMap(path, tokens);
}

} // namespace quon::pkg::tokenstore
