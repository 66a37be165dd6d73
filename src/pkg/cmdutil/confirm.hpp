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

// Commands that ask in their own way, each beside the shared rule of
// ConfirmOrAbort (actions.hpp): `yes` answers without asking, and a "no"
// prints "Aborted." on standard error and gives false.

// The campaigns commands: Confirm, with a failure to read the answer
// reported as "confirm: read confirmation: EOF"; the "not a terminal"
// refusal comes back unchanged.
Result<bool> ConfirmOrAbortPrefixed(const iostreams::IOStreams& io, std::string_view question,
                                    bool yes);

// `webhook test`, which takes a piped answer too: "QUESTION [y/N] " on
// standard error and one line read from standard input, a terminal or not.
// Without streams it fails with "non-interactive input; pass -y to
// confirm"; input that ends before any character fails with "EOF".
Result<bool> ConfirmPipedOrAbort(const iostreams::IOStreams& io, std::string_view question,
                                 bool yes);

} // namespace quon::pkg::cmdutil
