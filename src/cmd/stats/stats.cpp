#include "cmd/stats/stats.hpp"

#include <algorithm>

#include "pkg/cmdutil/actions.hpp"
#include "pkg/text/utf8.hpp"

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

void PrintBlock(std::ostream& out, const std::vector<Row>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, pkg::text::rune_count(row.label) + 1);
    for (const auto& row : rows) {
        std::string label = row.label + ":";
        label.append(width - pkg::text::rune_count(label), ' ');
        out << label << "  " << row.value << '\n';
    }
}

} // namespace quon::cmd::stats
