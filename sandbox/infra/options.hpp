#pragma once

#include <span>
#include <string_view>

#include "base/error.hpp"
#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

extern const std::string_view usage;

// Parses the command line after the program name. "--help" fails with the
// usage text.
Result<Options> parse_options(std::span<const std::string_view> args);

} // namespace quon::sandbox
