#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::testing {

// A signed-in command environment pointed at a fake backend:
// quon(args...) runs `quon --host SERVER ARGS...`.
struct SignedInTest : ::testing::Test {
    CmdEnv env;
    FakeServer server;

    void SetUp() override { env.store_token(server.url(), fresh_token("tok-1")); }

    RunResult quon(std::vector<std::string> args) {
        args.insert(args.begin(), {"--host", server.url()});
        return env.run(args);
    }
};

// A failure line as the process entry prints it.
inline std::string ErrLine(const std::string& message) {
    return "error: " + message + "\n";
}

// One line of the generic listing: the label and ":" padded to 32
// characters, two blanks, the value.
inline std::string Listed(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    if (line.size() < 32) line.append(32 - line.size(), ' ');
    return line + "  " + value + "\n";
}

} // namespace quon::testing
