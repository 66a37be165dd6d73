#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon::pkg::cmdutil {

// The KEY=VAL values of a repeatable flag such as --field or --vars, each
// split at its first "=", a later key replacing an earlier one. A value
// with no "=" or with nothing before it is refused:
// `--field "x": expected KEY=VAL`.
Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items,
                                                     std::string_view flag);

} // namespace quon::pkg::cmdutil
