#pragma once

#include <string_view>

#include "base/error.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::pkg::cmdutil {

enum class Answer { no, yes };

// Whether a typed answer means yes: "y" or "yes" in any case, surrounding
// white space ignored.
bool IsYes(std::string_view answer);

// Asks "PROMPT [y/N]: " on standard error and reads one line. `skip` (the
// command's --yes) answers yes without asking. Without a terminal on
// standard input it fails with ErrorId::not_a_terminal and never reads.
Result<Answer> Confirm(const iostreams::IOStreams* io, std::string_view prompt, bool skip);

} // namespace quon::pkg::cmdutil
