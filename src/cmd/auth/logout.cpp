/*
 * Defines the logout command, which deletes the stored token for one host after confirmation. The
 * host is the --host flag or the configured one, and the store key is made with HostKey, as login
 * makes it, so a host typed with a scheme or a trailing slash reaches the same entry.
 */
#include "cmd/auth/logout.hpp"

#include <istream>
#include <ostream>

#include "cmd/auth/authutil.hpp"
#include "pkg/cmdutil/confirm.hpp"

namespace quon::cmd::auth {

namespace {

struct LogoutOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string host;
    bool yes = false;
};

Status logoutRun(const LogoutOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    std::string host = QUON_TRY(ChooseHost(f, opts.host));

    if (!opts.yes) {
        // Unlike Confirm, this prompt also reads a piped answer, so scripts
        // can log out with `echo y | quon auth logout`.
        *io.out << "Remove quon-cli credentials for " << host << "? [y/N] " << std::flush;
        std::string line;
        // With no input stream the line stays empty, and std::getline also leaves it empty at end
        // of input. Either way the answer counts as no.
        if (io.in != nullptr) std::getline(*io.in, line);
        if (!pkg::cmdutil::IsYes(line)) {
            *io.out << "Aborted.\n";
            return {};
        }
    }

    // The delete runs only after a yes or --yes. A store error is wrapped and fails the command.
    QUON_TRY(wrap_error(f.TokenStore->Delete(pkg::apiclient::HostKey(host)), "delete tokens"));
    *io.out << io.green("✓") << " removed credentials for " << host << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdLogout(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("logout", "Remove the locally stored quon-cli credentials");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<LogoutOptions>();
    opts->factory = &f;
    cmd->flags().string("host", 0, "", "host to log out from", &opts->host);
    cmd->flags().boolean("yes", 'y', false, "skip the confirmation prompt", &opts->yes);
    cmd->run = [opts](const Context&, cli::Command&, const cli::Args&) -> Status {
        return logoutRun(*opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth
