/*
 * Builds the `calls nodes` group with three generic fetch subcommands, list, metrics and stats,
 * each bound to one backend endpoint. The first two read under /calls/asterisk, while stats reads
 * the per-node path under /calls/stats. The group takes the factory and passes it to each of the
 * three.
 */
#include "cmd/calls/nodes.hpp"

#include "pkg/cmdutil/actions.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdNodes(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("nodes <list|metrics|stats>",
                                              "Asterisk node info and per-node call stats");
    cmd->add(pkg::cmdutil::NewCmdFetch(f, "list", "List Asterisk nodes",
                                       "/api/v1/calls/asterisk/nodes"));
    cmd->add(pkg::cmdutil::NewCmdFetch(f, "metrics", "Asterisk Manager metrics across nodes",
                                       "/api/v1/calls/asterisk/metrics"));
    cmd->add(pkg::cmdutil::NewCmdFetch(f, "stats", "Per-node call stats",
                                       "/api/v1/calls/stats/by-node"));
    return cmd;
}

} // namespace quon::cmd::calls
