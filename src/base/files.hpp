#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon {

// The text of an errno value as users expect it ("permission denied").
std::string errno_text(int err);

// Reads a whole file. A missing file fails with ErrorId::not_found.
Result<std::string> read_file(const std::string& path);

// Creates (or truncates) `path` with mode 0600 and writes `bytes`.
// Errors read "open PATH: reason" / "write PATH: reason".
Status write_private_file(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to an open descriptor, retrying short writes.
// Fails with "write NAME: reason".
Status write_all(int fd, std::string_view bytes, std::string_view name);

// Renames `tmp` over `target`; on failure removes `tmp` and fails with
// "rename TMP TARGET: reason".
Status replace_file(const std::string& tmp, const std::string& target);

// Creates `dir` and missing parents with mode 0700.
Status make_private_dirs(const std::string& dir);

} // namespace quon
