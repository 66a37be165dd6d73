#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "cli/command.hpp"

namespace quon::cli {

enum class Apply {
    yes, // set the flags; unknown flags and bad values are errors
    no,  // only tell flags from positionals; unknown flags take no value
};

struct ScannedArgs {
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> positional; // indexes into argv
    std::size_t terminator = npos;       // index of "--", if any
};

// Walks `argv` with the flag grammar of Go CLIs (--name=value, --name value,
// -n value, -nvalue, -n=value, -abc, "--" ending the flags) against the
// flags `cmd` sees. With Apply::no it never fails.
Result<ScannedArgs> scan_args(const Command& cmd, const Args& argv, Apply apply);

} // namespace quon::cli
