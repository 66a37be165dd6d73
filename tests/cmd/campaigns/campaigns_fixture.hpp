#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/signed_in.hpp"
#include "support/temp_env.hpp"
#include "support/times.hpp"

namespace quon::cmd::campaigns {

using quon::testing::RFC3339Ago;

// SignedInTest where `run` runs `quon --host SERVER campaigns ARGS...`, with
// a directory for --from files.
struct CampaignsFixture : quon::testing::SignedInTest {
    quon::testing::TempDir dir;

    quon::testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "campaigns");
        return quon(std::move(args));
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

} // namespace quon::cmd::campaigns
