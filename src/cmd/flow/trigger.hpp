#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace quon::cmd::flow {

// The --vars items of `flow trigger`, each "KEY=VAL" split at its first "="
// (key and value kept exactly, the value may be empty or hold more "=");
// a later item with the same key wins. An item without "=" or with an
// empty key fails with --vars "ITEM": expected KEY=VAL.
Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items);

} // namespace quon::cmd::flow
