/*
 * Runs auth logout through CmdEnv against a stored token and checks the prompt, the output
 * streams, the exit code and whether the token is still stored afterwards. The cases read the
 * confirmation from stdin whether or not it is a terminal, or skip it with -y or --yes. They also
 * match one stored host under different spellings and take the host from the config file. The last
 * case splits the keyring from the auth.json copy when the keyring refuses a removal.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "support/cmd_env.hpp"

namespace quon::cmd::auth {
namespace {

using quon::testing::CmdEnv;
using quon::testing::fresh_token;

constexpr const char* kHost = "https://api.acme.example";
// The prompt is written to stdout, so each expected output below begins with it.
constexpr const char* kPrompt = "Remove quon-cli credentials for https://api.acme.example? [y/N] ";

TEST(LogoutTest, PromptReadsStdinWhetherOrNotATerminal) {
    struct Case {
        std::string input;
        bool tty;
        bool removed;
    } cases[] = {
        {"y\n", false, true},     {"  YES \n", false, true}, {"Yes", true, true},
        {"n\n", false, false},    {"\n", true, false},       {"", false, false},
        {"yess\n", false, false}, {"no\ny\n", false, false},
    };
    // Only the first line of input counts, trimmed and compared without case. So "  YES " and
    // "Yes" with no newline confirm, while "yess", an empty line, end of input and "no" followed
    // by "y" all abort. Aborting still exits 0 with nothing on stderr.
    for (const auto& c : cases) {
        CmdEnv env;
        env.store_token(kHost, fresh_token());
        env.set_stdin(c.input, c.tty);
        auto r = env.run({"auth", "logout", "--host", kHost});
        EXPECT_EQ(r.exit_code, 0) << c.input;
        EXPECT_EQ(r.err, "") << c.input;
        if (c.removed) {
            EXPECT_EQ(r.out,
                      std::string(kPrompt) + "✓ removed credentials for https://api.acme.example\n")
                << c.input;
            EXPECT_FALSE(env.stored_token(kHost).has_value()) << c.input;
        } else {
            EXPECT_EQ(r.out, std::string(kPrompt) + "Aborted.\n") << c.input;
            EXPECT_TRUE(env.stored_token(kHost).has_value()) << c.input;
        }
    }
}

TEST(LogoutTest, YesSkipsThePromptAndHostSpellingsMatch) {
    CmdEnv env;
    env.store_token("api.acme.example", fresh_token());
    env.store_token("other.example", fresh_token());
    env.set_stdout_tty(true);
    auto r = env.run({"auth", "logout", "-y", "--host", "http://api.acme.example/"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\x1b[32m✓\x1b[0m removed credentials for http://api.acme.example/\n");
    EXPECT_FALSE(env.stored_token(kHost).has_value());
    EXPECT_TRUE(env.stored_token("other.example").has_value());

    // Nothing stored is still a success.
    r = env.run({"--no-color", "auth", "logout", "--yes", "--host", kHost});
    EXPECT_EQ(r.exit_code, 0);
    // --no-color placed before the subcommand drops the escapes even though stdout is still a
    // terminal.
    EXPECT_EQ(r.out, "✓ removed credentials for https://api.acme.example\n");
}

TEST(LogoutTest, UsesTheConfiguredHostWithoutFlag) {
    CmdEnv env;
    env.write_config("host: https://configured.example\n");
    env.store_token("https://configured.example", fresh_token());
    // With no --host flag, the host comes from the host key of the config file.
    auto r = env.run({"auth", "logout", "-y"});
    EXPECT_EQ(r.out, "✓ removed credentials for https://configured.example\n");
    EXPECT_FALSE(env.stored_token("https://configured.example").has_value());
}

TEST(LogoutTest, KeyringThatKeepsTheTokenIsAFailure) {
    CmdEnv env;
    // While the keyring is broken, the stored token lands in auth.json under the config directory.
    env.keyring().broken = "down";
    env.store_token(kHost, fresh_token()); // a copy in auth.json
    env.keyring().broken.reset();
    env.keyring().failing = "the keyring is locked and unlocking it needs a password prompt";
    auto r = env.run({"auth", "logout", "-y", "--host", kHost});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: delete tokens: tokenstore: could not remove the token from the "
                     "keyring: the keyring is locked and unlocking it needs a password prompt\n");
    // The file copy is removed even though the keyring removal fails and the command exits 1.
    EXPECT_FALSE(std::filesystem::exists(env.config_dir() + "/auth.json"));

    // With no keyring to reach, the file copy is all there is.
    env.keyring().failing.reset();
    env.keyring().broken = "no D-Bus session bus";
    r = env.run({"auth", "logout", "-y", "--host", kHost});
    // An unreachable keyring is not an error here, and logout succeeds with the file already gone.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "✓ removed credentials for https://api.acme.example\n");
}

} // namespace
} // namespace quon::cmd::auth
