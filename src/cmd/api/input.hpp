#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::cmd::api {

// The raw body named by --input: "-" is all of `in` (nullptr when the
// command has no standard input), anything else a file path.
Result<std::string> readInput(std::string_view input, std::istream* in);

} // namespace quon::cmd::api
