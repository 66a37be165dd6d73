#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::version {

struct BuildInfo {
    std::string version;
    std::string commit; // empty prints as "unknown"
    std::string date;   // empty prints as "unknown"
};

std::unique_ptr<cli::Command> NewCmdVersion(pkg::factory::Factory& f, BuildInfo build);

} // namespace quon::cmd::version
