#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/record/timestamp.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::flow {

// A signed-in command environment pointed at a fake backend; `flow` runs
// `quon flow <args...> --host SERVER`.
struct FlowTest : ::testing::Test {
    quon::testing::CmdEnv env;
    quon::testing::FakeServer server;

    void SetUp() override { env.store_token(server.url(), quon::testing::fresh_token("tok-1")); }

    quon::testing::RunResult flow(std::vector<std::string> args) {
        args.insert(args.begin(), "flow");
        args.insert(args.end(), {"--host", server.url()});
        return env.run(args);
    }
};

// The RFC 3339 text of a moment `d` before now.
inline std::string Ago(std::chrono::seconds d) {
    auto t = pkg::record::Timestamp::from(std::chrono::system_clock::now() - d);
    return *pkg::record::format_rfc3339(pkg::record::Timestamp(t.unix_seconds(), 0));
}

} // namespace quon::cmd::flow
