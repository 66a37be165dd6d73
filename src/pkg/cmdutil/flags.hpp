#pragma once

#include <cstdint>
#include <string>

#include "cli/command.hpp"

namespace quon::pkg::cmdutil {

// The shared output flags. Each binds to the caller's variable; what the
// value does is the command's business.
void JSONFlag(cli::Command& cmd, bool* json);
void JqFlag(cli::Command& cmd, std::string* expr);
void LimitPageFlags(cli::Command& cmd, int* limit, int* page);
void QuietFlag(cli::Command& cmd, bool* quiet);

} // namespace quon::pkg::cmdutil
