/*
 * Builds the `calls` parent command. It sets a name with a <command> placeholder plus short and
 * long help text, then adds thirteen subcommands, each built from the same factory. No run handler
 * is set on the group here. Subcommands are added in the order written below.
 */
#include "cmd/calls/calls.hpp"

#include "cmd/calls/active.hpp"
#include "cmd/calls/bystatus.hpp"
#include "cmd/calls/distribution.hpp"
#include "cmd/calls/list.hpp"
#include "cmd/calls/logs.hpp"
#include "cmd/calls/nodes.hpp"
#include "cmd/calls/recent.hpp"
#include "cmd/calls/recording.hpp"
#include "cmd/calls/sip.hpp"
#include "cmd/calls/stats.hpp"
#include "cmd/calls/transcription.hpp"
#include "cmd/calls/trigger.hpp"
#include "cmd/calls/view.hpp"

namespace quon::cmd::calls {

std::unique_ptr<cli::Command> NewCmdCalls(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("calls <command>",
                                              "Inspect calls, recordings, and transcriptions");
    cmd->long_desc = "Read-only commands wrapping the /calls + /recordings backend\n"
                     "endpoints. Use these to list recent activity, inspect a specific call,\n"
                     "play back recordings locally, or view transcripts.\n\n"
                     "Recordings are streamed from the backend; --download saves the audio\n"
                     "file to disk and --play tries to launch a local audio player\n"
                     "(mpv, ffplay, afplay, vlc, paplay or aplay \u2014 first on PATH wins).";
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdActive(f));
    cmd->add(NewCmdRecent(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdStats(f));
    cmd->add(NewCmdSIP(f));
    cmd->add(NewCmdRecording(f));
    cmd->add(NewCmdTranscription(f));
    cmd->add(NewCmdTrigger(f));
    cmd->add(NewCmdDistribution(f));
    cmd->add(NewCmdByStatus(f));
    cmd->add(NewCmdNodes(f));
    cmd->add(NewCmdLogs(f));
    return cmd;
}

} // namespace quon::cmd::calls
