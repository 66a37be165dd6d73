/*
 * Tests the root command as the user meets it. It covers help with no arguments, lookup of each
 * top-level group by name, the version line, and the one-line form of argument and flag errors. It
 * also covers colouring of the error prefix, tolerance of a broken config for version, and the
 * --debug switch. Most cases run through CmdEnv, which returns the exit code and both output
 * streams. Two cases instead build a factory on string streams and call NewCmdRoot or Run
 * directly.
 */
#include <gtest/gtest.h>

#include "cmd/root/root.hpp"
#include "support/cmd_env.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::root {
namespace {

using quon::testing::CmdEnv;

// Help goes to standard output with exit 0. It lists the global --host flag and leaves the
// completion command out.
TEST(RootTest, NoArgumentsPrintsHelp) {
    CmdEnv env;
    auto r = env.run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("quon-cli is the official command line interface"));
    EXPECT_NE(r.out.find("\nUsage:\n  quon [command]\n"), std::string::npos);
    EXPECT_NE(r.out.find("      --host string   override the API host for this command\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("completion"), std::string::npos) << "completion stays hidden";
    EXPECT_TRUE(
        r.out.ends_with("Use \"quon [command] --help\" for more information about a command.\n"));
    EXPECT_EQ(r.err, "");
}

// Each group is registered under a name before it is made: looked up by that
// name on a fresh tree, it must come out as the command of that name.
TEST(RootTest, EveryTopLevelCommandIsFoundByItsName) {
    std::ostringstream out, err;
    pkg::iostreams::IOStreams io;
    io.out = &out;
    io.err_out = &err;
    // A factory writing into the two string streams; nothing is run, only command trees are built.
    auto f = pkg::factory::NewWith({&io, nullptr});
    std::vector<std::string> names;
    auto all = NewCmdRoot(*f, {});
    for (const auto& c : all->commands())
        names.push_back(c->name());
    // A lower bound keeps the test from passing on a tree that registered nothing.
    EXPECT_GE(names.size(), 13u);
    for (const auto& name : names) {
        // A new tree per name, so each lookup runs on a tree where nothing else has been looked
        // up.
        auto fresh = NewCmdRoot(*f, {});
        const cli::Command* found = fresh->find_child(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->name(), name);
    }
}

TEST(RootTest, VersionLine) {
    CmdEnv env;
    auto r = env.run({"version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "quon-cli/1.2.3 (commit abc1234, built 2026-01-02T03:04:05Z)\n");

    std::ostringstream out, err;
    pkg::iostreams::IOStreams io;
    io.out = &out;
    io.err_out = &err;
    auto f = pkg::factory::NewWith({&io, nullptr});
    // Run takes the build info as version, commit and date, and returns the exit code. An empty
    // commit and date print as unknown.
    EXPECT_EQ(root::Run(*f, {"0.9.0", "", ""}, {"version"}, Context::background()), 0);
    EXPECT_EQ(out.str(), "quon-cli/0.9.0 (commit unknown, built unknown)\n");
}

// Each argument or flag error from the command framework is one error: line on standard error,
// with exit 1 and nothing on standard output.
TEST(RootTest, FrameworkErrorsAreOneLine) {
    CmdEnv env;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"nosuch"}, "error: unknown command \"nosuch\" for \"quon\"\n"},
        {{"version", "extra"}, "error: unknown command \"extra\" for \"quon version\"\n"},
        {{"--bogus"}, "error: unknown flag: --bogus\n"},
        {{"version", "-z"}, "error: unknown shorthand flag: 'z' in -z\n"},
        {{"--host"}, "error: flag needs an argument: --host\n"},
    };
    for (const auto& c : cases) {
        auto r = env.run(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.err;
    }
}

// Only the error: prefix is coloured, and only when standard output is a terminal. --no-color and
// NO_COLOR, even when set to an empty value, turn it off.
TEST(RootTest, ErrorPrefixIsRedOnlyWithColour) {
    CmdEnv env;
    env.set_stdout_tty(true);
    EXPECT_EQ(env.run({"nosuch"}).err,
              "\x1b[31merror: \x1b[0munknown command \"nosuch\" for \"quon\"\n");
    EXPECT_EQ(env.run({"--no-color", "nosuch"}).err,
              "error: unknown command \"nosuch\" for \"quon\"\n");
    quon::testing::ScopedEnv no_color("NO_COLOR", "");
    EXPECT_EQ(env.run({"nosuch"}).err, "error: unknown command \"nosuch\" for \"quon\"\n");
}

// version still prints its line when the config file cannot be parsed.
TEST(RootTest, CorruptConfigDoesNotStopVersion) {
    CmdEnv env;
    env.write_config("host: [broken\n");
    auto r = env.run({"--host", "https://x.example", "version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "quon-cli/1.2.3 (commit abc1234, built 2026-01-02T03:04:05Z)\n");
}

TEST(RootTest, DebugFlagSetsTheEnvironmentForChildren) {
    CmdEnv env;
    ASSERT_EQ(env.run({"--debug", "version"}).exit_code, 0);
    // The flag is exported to the process environment as QUON_DEBUG=1, where child processes can
    // read it.
    ASSERT_NE(std::getenv("QUON_DEBUG"), nullptr);
    EXPECT_STREQ(std::getenv("QUON_DEBUG"), "1");
}

// --debug, or QUON_DEBUG=1 from the environment, writes each HTTP exchange
// to standard error without the token; standard output stays the same.
TEST(RootTest, DebugLogsEachExchangeOnStandardError) {
    quon::testing::FakeServer server;
    server.on("GET", "/api/v1/campaigns", [](const quon::testing::RecordedRequest&) {
        return quon::testing::FakeResponse{200, R"({"data":[]})"};
    });
    CmdEnv env;
    // The stored token contains SECRET so that the log can be searched for it.
    env.store_token(server.url(), quon::testing::fresh_token("tok-SECRET"));
    const std::vector<std::string> args{"--host", server.url(), "api", "/campaigns"};

    // Without debug, standard error stays empty.
    auto plain = env.run(args);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    // ScopedEnv is declared inside the lambda, so its scope covers only this one run.
    auto from_env = [&] {
        quon::testing::ScopedEnv debug("QUON_DEBUG", "1");
        return env.run(args);
    }();
    std::vector<std::string> flagged = args;
    flagged.insert(flagged.begin(), "--debug");
    auto from_flag = env.run(flagged);
    // Both ways of enabling debug must leave standard output as in the plain run. On standard
    // error they must log the request line, a redacted Authorization header and the response body.
    for (const auto& r : {from_env, from_flag}) {
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
        EXPECT_TRUE(r.err.starts_with("* GET " + server.url() + "/api/v1/campaigns\n")) << r.err;
        EXPECT_NE(r.err.find("\n> Authorization: [redacted]\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n< {\"data\":[]}\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace quon::cmd::root
