#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "cmd/campaigns/body.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f);

} // namespace quon::cmd::campaigns

namespace quon::cmd::campaigns::create {

// The flag values of `campaigns create`.
struct Flags {
    std::string name;
    std::string cType;
    std::int64_t maxAttempts = 3;
    std::int64_t callsPerSecond = 1;
    std::string startTime = "09:00";
    std::string endTime = "18:00";
    std::string timezone = "Asia/Kolkata";
    std::string weekdays = "mon,tue,wed,thu,fri";
    std::int64_t databaseID = 0;
    std::string scriptID;
    std::string agentID;
    std::string description;
    std::string fromFile;
    bool jsonOut = false;
    bool yes = false;
    bool paused = false;
    bool verbose = false;
};

// "00:00" to "23:59", exactly two digits each.
bool validHHMM(std::string_view t);

// The --from file as it is, or the flags validated (first failure wins)
// and turned into the full create body.
Result<Body> buildBody(const Flags& f);

} // namespace quon::cmd::campaigns::create
