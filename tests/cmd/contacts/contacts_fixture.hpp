#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/tokenstore/rfc3339.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::contacts {

// A signed-in command environment pointed at a fake backend; `run` runs
// `quon --host SERVER contacts ARGS...`.
struct ContactsFixture : ::testing::Test {
    quon::testing::CmdEnv env;
    quon::testing::FakeServer server;

    void SetUp() override { env.store_token(server.url(), quon::testing::fresh_token("tok-1")); }

    quon::testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--host", server.url(), "contacts"});
        return env.run(args);
    }
};

// An RFC 3339 time `d` before now, quoted, as the backend would write it.
inline std::string ago(std::chrono::system_clock::duration d) {
    return "\"" + pkg::tokenstore::FormatRFC3339(std::chrono::system_clock::now() - d) + "\"";
}

} // namespace quon::cmd::contacts
