#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// KEY=VAL items of a repeatable flag (--vars of the trigger commands).
namespace quon::pkg::cmdutil {

// Each item split at its first "=": the key before it, the value after it,
// both kept exactly (the value may be empty or hold more "="). A later item
// with the same key wins. An item without "=" or with an empty key fails
// with `FLAG "ITEM": expected KEY=VAL`, `flag` being the flag's name with
// its dashes ("--vars").
Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items,
                                                     std::string_view flag);

} // namespace quon::pkg::cmdutil
