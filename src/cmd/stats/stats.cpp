/*
 * Builds the `stats` parent command, which only groups subcommands, and attaches the six
 * subcommands from stats.hpp, each built from the same Factory so they share its streams and
 * client setup.
 */
#include "cmd/stats/stats.hpp"

namespace quon::cmd::stats {

std::unique_ptr<cli::Command> NewCmdStats(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("stats <command>", "Inspect call-center analytics");
    cmd->long_desc = "Read-only access to the analytics dashboard, system stats, and\n"
                     "per-campaign realtime / aggregated metrics. All subcommands accept --json\n"
                     "and --jq.";
    cmd->add(NewCmdDashboard(f));
    cmd->add(NewCmdSystem(f));
    cmd->add(NewCmdCampaign(f));
    cmd->add(NewCmdOperators(f));
    cmd->add(NewCmdDids(f));
    cmd->add(NewCmdExport(f));
    return cmd;
}

} // namespace quon::cmd::stats
