/*
 * Builds the `campaigns` command tree. It makes a parent command with no run action of its own and
 * attaches each subcommand to it. Every subcommand is built from the same factory, so each child
 * reaches the I/O streams and the API client through that shared factory.
 */
#include "cmd/campaigns/campaigns.hpp"

#include "cmd/campaigns/attempts.hpp"
#include "cmd/campaigns/calls.hpp"
#include "cmd/campaigns/contacts.hpp"
#include "cmd/campaigns/create.hpp"
#include "cmd/campaigns/dates.hpp"
#include "cmd/campaigns/delete.hpp"
#include "cmd/campaigns/funnel.hpp"
#include "cmd/campaigns/list.hpp"
#include "cmd/campaigns/pause.hpp"
#include "cmd/campaigns/queue/queue.hpp"
#include "cmd/campaigns/resume.hpp"
#include "cmd/campaigns/start.hpp"
#include "cmd/campaigns/stats.hpp"
#include "cmd/campaigns/stop.hpp"
#include "cmd/campaigns/summary.hpp"
#include "cmd/campaigns/update.hpp"
#include "cmd/campaigns/view.hpp"

namespace quon::cmd::campaigns {

std::unique_ptr<cli::Command> NewCmdCampaigns(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("campaigns <command>", "Manage call campaigns");
    // This text names flags that the child commands register themselves, so changing a child's
    // flags means updating this text too.
    cmd->long_desc = "Browse and manage call campaigns.\n"
                     "\n"
                     "Read-only commands (list, view, calls, contacts, stats, funnel) accept\n"
                     "--json (raw API response) and --jq EXPR (pipe through jq). List-style\n"
                     "commands also accept --limit / --page.\n"
                     "\n"
                     "Mutating commands (create, update, delete, start, stop, pause, resume,\n"
                     "queue clear) all support --json. Destructive operations (delete, stop,\n"
                     "update with changes) require interactive confirmation or -y/--yes.";
    // Adding a subcommand takes both its header included above and an add line in this list.
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdCalls(f));
    cmd->add(NewCmdContacts(f));
    cmd->add(NewCmdStats(f));
    cmd->add(NewCmdFunnel(f));
    cmd->add(NewCmdSummary(f));
    cmd->add(NewCmdAttempts(f));
    cmd->add(NewCmdDates(f));
    cmd->add(NewCmdCreate(f));
    cmd->add(NewCmdUpdate(f));
    cmd->add(NewCmdDelete(f));
    cmd->add(NewCmdStart(f));
    cmd->add(NewCmdStop(f));
    cmd->add(NewCmdPause(f));
    cmd->add(NewCmdResume(f));
    // The queue group is the one child that lives in its own nested namespace.
    cmd->add(queue::NewCmdQueue(f));
    return cmd;
}

} // namespace quon::cmd::campaigns
