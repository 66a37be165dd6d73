/*
 * Defines `sms call <call_id>`, a fetch whose path IdPath builds from the calls base, the one
 * argument and "/sms".
 */
#include "cmd/sms/sms.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::sms {

std::unique_ptr<cli::Command> NewCmdCall(pkg::factory::Factory& f) {
    return pkg::cmdutil::NewCmdFetch(
        f, "call <call_id>", "SMS messages associated with one call", cli::ArgRule::exact(1),
        [](const cli::Args& args) -> Result<std::string> {
            return pkg::cmdutil::IdPath("/api/v1/calls", args[0], "/sms");
        });
}

} // namespace quon::cmd::sms
