#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/record/timestamp.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::campaigns {

// A signed-in command environment pointed at a fake backend; `run` runs
// `quon --host SERVER campaigns ARGS...`.
struct CampaignsFixture : ::testing::Test {
    quon::testing::CmdEnv env;
    quon::testing::FakeServer server;
    quon::testing::TempDir dir;

    void SetUp() override { env.store_token(server.url(), quon::testing::fresh_token("tok-1")); }

    quon::testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--host", server.url(), "campaigns"});
        return env.run(args);
    }

    // A file in the test's directory holding `text`; returns its path.
    std::string file(const std::string& name, const std::string& text) {
        return dir.file(name, text, std::filesystem::perms::owner_read);
    }

    // An answer the fake server gives.
    static quon::testing::FakeResponse ok(std::string body) {
        return quon::testing::FakeResponse{200, std::move(body)};
    }
};

// The RFC 3339 text of a moment `ago` before now.
inline std::string timeAgo(std::chrono::seconds ago) {
    auto t = pkg::record::Timestamp::from(std::chrono::system_clock::now() - ago);
    return *pkg::record::format_rfc3339(pkg::record::Timestamp(t.unix_seconds(), 0));
}

} // namespace quon::cmd::campaigns
