#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"

namespace quon::cmd::api {

// A signed-in command environment pointed at a fake backend; `api` runs
// `quon api --host SERVER <extra...> <args...>`.
struct APIFixture : ::testing::Test {
    quon::testing::CmdEnv env;
    quon::testing::FakeServer server;

    void SetUp() override { env.store_token(server.url(), quon::testing::fresh_token("tok-1")); }

    quon::testing::RunResult api(std::vector<std::string> args,
                                 const std::vector<std::string>& extra = {}) {
        args.insert(args.begin(), extra.begin(), extra.end());
        args.insert(args.begin(), {"api", "--host", server.url()});
        return env.run(args);
    }
};

} // namespace quon::cmd::api
