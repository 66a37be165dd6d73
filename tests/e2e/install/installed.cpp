/*
 * Runs external programs for the install tests and provides one installed copy per process.
 * run_program starts a program with null stdin, captures both outputs and waits at most five
 * minutes. installed_prefix keeps its TempDir and a single `cmake --install` result in function
 * statics, so the first caller installs and later callers reuse the outcome.
 */
#include "e2e/install/installed.hpp"

#include <gtest/gtest.h>
#include <sstream>

#include "base/process.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ProgramRun run;
    auto p =
        Process::start({program, args, stdio::Null{}, stdio::Capture{&out}, stdio::Capture{&err}});
    if (!p) {
        ADD_FAILURE() << "start " << program << ": " << p.error().message();
        return run;
    }
    auto st = p->wait(Context::background().with_timeout(std::chrono::minutes(5)));
    // A failed wait counts as a test failure only when no exit code was obtained. A nonzero exit
    // is left to the caller.
    if (!st && p->exit_code() < 0) ADD_FAILURE() << program << ": " << st.error().message();
    run.exit_code = p->exit_code();
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::filesystem::path build_dir() {
    return QUON_BUILD_DIR;
}

const std::filesystem::path& installed_prefix() {
    static const quon::testing::TempDir prefix;
    static const bool installed = [] {
        auto r =
            run_program("cmake", {"--install", build_dir().string(), "--prefix", prefix.str()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0;
    }();
    // Checked on every call, so each test using a failed install fails too.
    EXPECT_TRUE(installed);
    return prefix.path();
}

} // namespace quon::e2e
