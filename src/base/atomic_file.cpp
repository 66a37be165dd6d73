#include "base/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/files.hpp"

namespace quon {

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t kMaxBaseBytes = 200;

std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
    std::string s(10, ' ');
    for (char& c : s)
        c = kChars[pick(rd)];
    return s;
}

// ".NAME.RANDOM.tmp" in the target's directory, hidden from casual listings.
std::string tempName(const std::string& target) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base.substr(0, kMaxBaseBytes) + "." + randomSuffix() + ".tmp";
}

} // namespace

Result<AtomicFile> AtomicFile::Create(std::string target, mode_t mode) {
    AtomicFile f;
    f.target_ = std::move(target);
    auto cannot = [&](int err) { return fail("create {}: {}", f.target_, errno_text(err)); };

    struct stat st {};
    const bool exists = ::stat(f.target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return cannot(EISDIR);
        f.fd_ = ::open(f.target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (f.fd_ < 0) return cannot(errno);
        f.direct_ = true;
        f.temp_ = f.target_;
        return f;
    }

    // A file being replaced keeps its permission bits: created private, the
    // new file is given them before anything is written to it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = tempName(f.target_);
        f.fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       exists ? 0600 : mode);
        if (f.fd_ >= 0) {
            f.temp_ = std::move(temp);
            if (exists && ::fchmod(f.fd_, st.st_mode & 0777) != 0) return cannot(errno);
            return f;
        }
        if (errno != EEXIST) return cannot(errno);
    }
    return cannot(EEXIST);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)), direct_(other.direct_), written_(other.written_),
      write_back_from_(other.write_back_from_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        direct_ = other.direct_;
        written_ = other.written_;
        write_back_from_ = other.write_back_from_;
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!direct_) ::unlink(temp_.c_str());
}

Status AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) return fail("write {}: file already closed", target_);
    while (!bytes.empty()) {
        // Each piece ends where the next write-back step is due.
        const auto room = static_cast<std::size_t>(write_back_from_ + kWriteBackBytes - written_);
        const std::string_view piece = bytes.substr(0, room);
        QUON_TRY(write_all(fd_, piece, target_));
        written_ += static_cast<std::int64_t>(piece.size());
        bytes.remove_prefix(piece.size());
        if (written_ - write_back_from_ == kWriteBackBytes) QUON_TRY(writeBack());
    }
    return {};
}

// Starts the disk writing the step just filled and waits for the step before
// it: the transfer goes on while the disk works, no more than two steps are
// ever dirty, and a disk slower than the network slows the transfer instead
// of leaving it all to the final flush.
Status AtomicFile::writeBack() {
    const std::int64_t from = write_back_from_;
    write_back_from_ = written_;
    if (direct_) return {};
    int r = ::sync_file_range(fd_, from, written_ - from, SYNC_FILE_RANGE_WRITE);
    if (r == 0 && from >= kWriteBackBytes)
        r = ::sync_file_range(fd_, from - kWriteBackBytes, kWriteBackBytes,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
    // The kernel reports a failed write-back (a full disk, an I/O error) to
    // an open file once: ignored here, it would not reach Commit's fsync.
    if (r != 0) return fail("write {}: {}", target_, errno_text(errno));
    return {};
}

Status AtomicFile::Commit() {
    if (fd_ < 0) return fail("write {}: file already closed", target_);
    // A full disk may only show at fsync or close, so both are checked
    // before the file replaces anything.
    int err = 0;
    if (!direct_ && ::fsync(fd_) != 0) err = errno;
    if (::close(std::exchange(fd_, -1)) != 0 && err == 0) err = errno;
    if (err != 0) {
        if (!direct_) ::unlink(temp_.c_str());
        return fail("write {}: {}", target_, errno_text(err));
    }
    if (direct_) return {};
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
        ::unlink(temp_.c_str());
        return fail("rename {} {}: {}", temp_, target_, errno_text(err));
    }
    return {};
}

} // namespace quon
