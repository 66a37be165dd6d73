/*
 * Builds the auth command group, which has no behaviour of its own and only gathers the sign-in,
 * sign-out, status, token, sessions and refresh subcommands under one parent.
 */
#include "cmd/auth/auth.hpp"

#include "cmd/auth/login.hpp"
#include "cmd/auth/logout.hpp"
#include "cmd/auth/refresh.hpp"
#include "cmd/auth/sessions/sessions.hpp"
#include "cmd/auth/status.hpp"
#include "cmd/auth/token.hpp"

namespace quon::cmd::auth {

std::unique_ptr<cli::Command> NewCmdAuth(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("auth <command>", "Authenticate quon-cli with your account");
    cmd->long_desc = "Manage quon-cli's local authentication state. Tokens are stored in the\n"
                     "operating system keyring (macOS Keychain, Windows Credential Manager, or\n"
                     "Secret Service on Linux), with a 0600-mode JSON file fallback for\n"
                     "headless environments.";
    // Subcommands are added in this order, and each builder gets the same factory, so all of them
    // read their dependencies from one place.
    cmd->add(NewCmdLogin(f));
    cmd->add(NewCmdLogout(f));
    cmd->add(NewCmdStatus(f));
    cmd->add(NewCmdToken(f));
    cmd->add(sessions::NewCmdSessions(f));
    cmd->add(NewCmdRefresh(f));
    return cmd;
}

} // namespace quon::cmd::auth
