#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quon::e2e {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `program` (looked up on PATH) with `args` and no input, capturing both
// outputs, for at most five minutes. Fails the test when it cannot start or
// does not end.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args);

// The build tree this test was built in.
std::filesystem::path build_dir();

// The build tree's `quon` installed with `cmake --install` into a private
// prefix, as `make install` does: made once per process, removed at its end.
const std::filesystem::path& installed_prefix();

} // namespace quon::e2e
