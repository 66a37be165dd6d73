/*
 * Builds the `version` command. It takes no arguments and prints one line with the build version,
 * commit and build date, writing "unknown" in place of an empty commit or date.
 */
#include "cmd/version/version.hpp"

#include <ostream>

namespace quon::cmd::version {

std::unique_ptr<cli::Command> NewCmdVersion(pkg::factory::Factory& f, BuildInfo build) {
    auto cmd = std::make_unique<cli::Command>("version", "Print quon-cli version");
    cmd->args = cli::ArgRule::none();
    // The factory is captured by reference, so it must outlive the command; the build info is
    // copied into the closure.
    cmd->run = [&f, build](const Context&, cli::Command&, const cli::Args&) -> Status {
        std::string commit = build.commit.empty() ? "unknown" : build.commit;
        std::string date = build.date.empty() ? "unknown" : build.date;
        *f.IOStreams->out << fmt::format("quon-cli/{} (commit {}, built {})\n", build.version,
                                         commit, date);
        return {};
    };
    return cmd;
}

} // namespace quon::cmd::version
