#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/error.hpp"

namespace quon {

// A file written on the user's request that appears at its target complete
// or not at all. The bytes go to a temporary file beside the target (same
// directory, so the final rename never crosses file systems); Commit()
// flushes it to disk and renames it over the target. Until then an existing
// file at the target is untouched, and a temporary file that was never
// committed is removed when the object goes away, whatever ended the work:
// a failed write, a cut transfer or Ctrl-C.
//
// Write-back to the disk starts while the bytes arrive, a few MiB at a time,
// so the flush in Commit() finds little left to write however large the file.
//
// A target that exists and is not a regular file (a terminal, a pipe,
// /dev/null) cannot be replaced that way, and must not be: it is written
// directly.
class AtomicFile {
  public:
    // Creates the temporary file exclusively, never through a symbolic link,
    // with `mode` less the umask; when a regular file is already at the
    // target, with that file's permissions instead, so replacing a private
    // file never makes it readable by others. Fails with "create TARGET:
    // reason".
    static Result<AtomicFile> Create(std::string target, mode_t mode = 0666);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Fails with "write TARGET: reason".
    Status Write(std::string_view bytes);
    // Bytes of dirty data per write-back step.
    static constexpr std::int64_t kWriteBackBytes = std::int64_t{4} << 20;
    // Flushes the bytes to disk and puts the file in place. Fails with
    // "write TARGET: reason" or "rename TEMP TARGET: reason"; the temporary
    // file is removed either way.
    Status Commit();

    const std::string& target() const { return target_; }
    // Where the bytes are written until Commit(); the target itself when it
    // is written directly.
    const std::string& temp_path() const { return temp_; }
    std::int64_t bytes_written() const { return written_; }

  private:
    AtomicFile() = default;
    void discard();
    Status writeBack();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;
    std::int64_t written_ = 0;
    // Where the bytes not yet handed to write-back begin.
    std::int64_t write_back_from_ = 0;
};

} // namespace quon
