#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::stats {

// The `stats` group: read-only analytics.
std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f);

std::unique_ptr<cli::Command> NewCmdDashboard(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdSystem(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdCampaign(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdOperators(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdDids(pkg::factory::Factory& f);
std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory& f);

// One line of a label-value block; the label without its colon.
struct Row {
    std::string label;
    std::string value;
};

// Prints each row as the label and ":" padded to the longest label plus
// one (counted in characters), two blanks and the value, so the values of
// a block line up.
void PrintBlock(std::ostream& out, const std::vector<Row>& rows);

} // namespace quon::cmd::stats
