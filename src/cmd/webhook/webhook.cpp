/*
 * Builds the `webhook` command group by attaching six subcommands in the order list, view, url,
 * logs, test, trigger, each made from the same factory.
 */
#include "cmd/webhook/webhook.hpp"

#include "cmd/webhook/shared.hpp"

namespace quon::cmd::webhook {

std::unique_ptr<cli::Command> NewCmdWebhook(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("webhook <command>",
                                              "Inspect and exercise webhook-triggered campaigns");
    // The group's help text is fixed here, while each subcommand's name, arguments and help come
    // from its own constructor.
    cmd->long_desc =
        "Manage webhook-triggered campaigns. A webhook campaign places a call when an HTTP "
        "request hits\n"
        "its trigger URL \u2014 useful for transactional notifications (signup\n"
        "bonuses, password resets, etc.). Sub-commands:\n\n"
        "  list     list webhook-type campaigns\n"
        "  view     show one campaign in detail\n"
        "  url      print just the trigger URL (pipe-friendly)\n"
        "  logs     recent webhook trigger attempts\n"
        "  test     fire the trigger to place a real test call (requires confirm)\n";
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdURL(f));
    cmd->add(NewCmdLogs(f));
    cmd->add(NewCmdTest(f));
    cmd->add(NewCmdTrigger(f));
    return cmd;
}

} // namespace quon::cmd::webhook
