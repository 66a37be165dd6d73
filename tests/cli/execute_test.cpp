// Command selection, argument rules, hooks and help dispatch.
#include <map>

#include <gtest/gtest.h>

#include "tree_fixture.hpp"

namespace quon::cli {
namespace {

using testing::Tree;
using Strings = std::vector<std::string>;

TEST(ExecuteTest, RunsTheSelectedCommandWithItsArguments) {
    struct Case {
        Args argv;
        std::string ran;
        Strings args;
    };
    // Each case gets a fresh Tree; ran holds the full command path even when an alias was typed,
    // and a successful action prints nothing.
    const Case cases[] = {
        {{"calls", "view", "42"}, "quon calls view", {"42"}},
        {{"call", "ls"}, "quon calls list", {}}, // aliases
        {{"calls", "tag", "1", "a", "b"}, "quon calls tag", {"1", "a", "b"}},
        {{"api", "GET", "/x"}, "quon api", {"GET", "/x"}},
        {{"api", "help"}, "quon api", {"help"}}, // a word is only a command name under a group
    };
    for (const auto& c : cases) {
        Tree t;
        auto status = t.run(c.argv);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(t.ran, c.ran);
        EXPECT_EQ(t.ran_args, c.args);
        EXPECT_EQ(t.out.str(), "");
    }
}

TEST(ExecuteTest, RejectsUnknownCommandsAndWrongArgumentCounts) {
    struct Case {
        Args argv;
        std::string want;
    };
    // After "--" a word is positional, and the root rejects it as an unknown command; a leaf with
    // no arguments does the same, as login does with "extra".
    const Case cases[] = {
        {{"foo"}, R"(unknown command "foo" for "quon")"},
        {{"foo", "--help"}, R"(unknown command "foo" for "quon")"},
        {{"--", "auth"}, R"(unknown command "auth" for "quon")"},
        {{"auth", "x"}, R"(unknown command "x" for "quon auth")"},
        {{"auth", "--debug", "x", "y"}, R"(unknown command "x" for "quon auth")"},
        {{"auth", "lgin"}, R"(unknown command "lgin" for "quon auth"; did you mean "login"?)"},
        {{"auth", "LOGN"}, R"(unknown command "LOGN" for "quon auth"; did you mean "login"?)"},
        {{"auth", "log"},
         R"(unknown command "log" for "quon auth"; did you mean "login" or "logout"?)"},
        {{"calls", "secrt"}, R"(unknown command "secrt" for "quon calls")"}, // hidden
        {{"cals", "list"}, R"(unknown command "cals" for "quon"; did you mean "calls"?)"},
        {{"auth", "login", "extra"}, R"(unknown command "extra" for "quon auth login")"},
        {{"calls", "view"}, "accepts 1 arg(s), received 0"},
        {{"calls", "view", "1", "2"}, "accepts 1 arg(s), received 2"},
        {{"api"}, "accepts between 1 and 2 arg(s), received 0"},
        {{"api", "a", "b", "c"}, "accepts between 1 and 2 arg(s), received 3"},
        {{"calls", "tag", "1"}, "requires at least 2 arg(s), only received 1"},
    };
    for (const auto& c : cases) {
        Tree t;
        auto status = t.run(c.argv);
        ASSERT_FALSE(status.has_value()) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(status.error().message(), c.want);
        // Every message must fit on one line.
        EXPECT_EQ(status.error().message().find('\n'), std::string::npos);
        EXPECT_EQ(t.ran, "");
        EXPECT_EQ(t.out.str(), "");
    }
}

// With no words the root prints its help, and a group without an action prints its own help
// without running any hook or action.
TEST(ExecuteTest, GroupsAndTheBareRootPrintTheirHelp) {
    Tree t;
    ASSERT_TRUE(t.run({}).has_value());
    EXPECT_EQ(t.out.str(), t.root->help());
    EXPECT_NE(t.out.str().find("Available Commands:"), std::string::npos);

    ASSERT_TRUE(t.run({"auth"}).has_value());
    EXPECT_EQ(t.out.str(), t.find({"auth"}).help());
    EXPECT_TRUE(t.hook.empty());
    EXPECT_EQ(t.ran, "");
}

TEST(ExecuteTest, HelpFlagAndHelpCommandShowTheSameText) {
    Tree t;
    ASSERT_TRUE(t.run({"calls", "list", "--help"}).has_value());
    std::string by_flag = t.out.str();
    EXPECT_EQ(by_flag, t.find({"calls", "list"}).help());
    EXPECT_TRUE(by_flag.starts_with("List calls\n\nUsage:\n  quon calls list [flags]\n"));

    // -h wins even with -L 5 after it, and the help command resolves aliases just as execution
    // does.
    ASSERT_TRUE(t.run({"calls", "list", "-h", "-L", "5"}).has_value());
    EXPECT_EQ(t.out.str(), by_flag);
    ASSERT_TRUE(t.run({"help", "calls", "list"}).has_value());
    EXPECT_EQ(t.out.str(), by_flag);
    ASSERT_TRUE(t.run({"help", "call", "ls"}).has_value());
    EXPECT_EQ(t.out.str(), by_flag);
}

TEST(ExecuteTest, HelpWithoutTopicOrWithAnUnknownOne) {
    Tree t;
    ASSERT_TRUE(t.run({"help"}).has_value());
    EXPECT_EQ(t.out.str(), t.root->help());

    // An unknown topic is not an error: a notice line, then the root's usage.
    ASSERT_TRUE(t.run({"help", "nope"}).has_value());
    EXPECT_EQ(t.out.str(), "Unknown help topic [`nope`]\n" + t.root->usage());
}

// Parsing stops at the unknown flag before --help is acted on, so the error comes back and nothing
// is printed.
TEST(ExecuteTest, FlagErrorsComeBeforeHelp) {
    Tree t;
    auto status = t.run({"calls", "list", "--bogus", "--help"});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), "unknown flag: --bogus");
    EXPECT_EQ(t.out.str(), "");
}

TEST(ExecuteTest, HelpDoesNotRunHooksOrActions) {
    Tree t;
    // Marking page required would fail a normal run; help returns before required-flag checks,
    // hooks and actions.
    t.find({"calls", "list"}).flags().lookup("page")->mark_required();
    ASSERT_TRUE(t.run({"calls", "list", "--help"}).has_value());
    EXPECT_EQ(t.ran, "");
    EXPECT_TRUE(t.hook.empty());
}

// The fixture's root hook records the path it ran for; in u the auth group's own hook is the
// nearest one, so only it runs, getting the leaf command and its arguments.
TEST(ExecuteTest, NearestPersistentPreRunRunsOnceBeforeTheAction) {
    Tree t;
    ASSERT_TRUE(t.run({"calls", "view", "7"}).has_value());
    EXPECT_EQ(t.hook, Strings{"pre-run quon calls view"});

    Tree u;
    u.find({"auth"}).persistent_pre_run = [&u](const Context&, Command& c, const Args& args) {
        u.hook.push_back("auth pre-run " + c.command_path() + " " + std::to_string(args.size()));
        return Status{};
    };
    ASSERT_TRUE(u.run({"auth", "login"}).has_value());
    EXPECT_EQ(u.hook, Strings{"auth pre-run quon auth login 0"});
    EXPECT_EQ(u.ran, "quon auth login");
}

// A hook's error stops the run before the action; an action's Error keeps its message and exit
// code.
TEST(ExecuteTest, HookAndActionErrorsComeBackUnchanged) {
    Tree t;
    t.root->persistent_pre_run = [](const Context&, Command&, const Args&) -> Status {
        return fail("load config: broken");
    };
    auto status = t.run({"calls", "view", "1"});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), "load config: broken");
    EXPECT_EQ(t.ran, "");

    Tree u;
    u.find({"calls", "view"}).run = [](const Context&, Command&, const Args&) -> Status {
        return std::unexpected(Error("HTTP 500", ErrorId::none, 2));
    };
    status = u.run({"calls", "view", "1"});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), "HTTP 500");
    EXPECT_EQ(status.error().exit_code(), 2);
}

// Argument counts are checked before any hook; required flags only after the arguments pass, and
// still before the action.
TEST(ExecuteTest, ArgumentsAreCheckedBeforeHooksAndRequiredFlagsAfter) {
    Tree t;
    std::string must;
    t.find({"calls", "view"}).flags().string("must", 0, "", "needed", &must).mark_required();

    auto status = t.run({"calls", "view"});
    EXPECT_EQ(status.error().message(), "accepts 1 arg(s), received 0");
    EXPECT_TRUE(t.hook.empty());

    status = t.run({"calls", "view", "1"});
    EXPECT_EQ(status.error().message(), R"(required flag(s) "must" not set)");
    EXPECT_EQ(t.ran, "");

    ASSERT_TRUE(t.run({"calls", "view", "1", "--must=x"}).has_value());
    EXPECT_EQ(must, "x");
}

// The context given to execute reaches the action as is, so a cancelled one reports done().
TEST(ExecuteTest, TheActionGetsTheCallersContext) {
    Tree t;
    bool saw_cancel = false;
    t.find({"calls", "view"}).run = [&](const Context& ctx, Command&, const Args&) -> Status {
        saw_cancel = ctx.done();
        return {};
    };
    auto ctx = Context::background().with_cancel();
    ctx.cancel();
    std::ostringstream out;
    ASSERT_TRUE(execute(*t.root, ctx, {"calls", "view", "1"}, out).has_value());
    EXPECT_TRUE(saw_cancel);
}

// When a user flag already owns 'h', the automatic help flag gets no shorthand: -h x sets host,
// while --help still works and is listed without "-h, ".
TEST(ExecuteTest, ExistingHelpShorthandIsLeftAlone) {
    std::string host;
    Command root("tool", "A tool");
    root.run = [](const Context&, Command&, const Args&) { return Status{}; };
    root.flags().string("host", 'h', "", "the host", &host);
    std::ostringstream out;
    ASSERT_TRUE(execute(root, Context::background(), {"-h", "x"}, out).has_value());
    EXPECT_EQ(host, "x");
    ASSERT_TRUE(execute(root, Context::background(), {"--help"}, out).has_value());
    EXPECT_NE(out.str().find("      --help          help for tool\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  -h, --host string"), std::string::npos);
}

// With no subcommands no help command is added, so "help" reaches the action as a plain argument.
TEST(ExecuteTest, ATreeWithoutSubcommandsGetsNoHelpCommand) {
    Command root("tool [file]", "A tool");
    Args seen;
    root.run = [&](const Context&, Command&, const Args& args) {
        seen = args;
        return Status{};
    };
    std::ostringstream out;
    ASSERT_TRUE(execute(root, Context::background(), {"help"}, out).has_value());
    EXPECT_EQ(seen, Strings{"help"});
    EXPECT_TRUE(root.commands().empty());
}

// A lazy subcommand is made once, when its name is typed or the
// subcommands are listed, and then behaves as one added whole.
TEST(ExecuteTest, LazyCommandsAreMadeWhenTypedOrListed) {
    // add_lazy registers a name with a factory; the made map counts factory calls per name.
    Command root("tool <command>", "A tool");
    std::map<std::string, int> made;
    std::string ran;
    bool loud = false;
    for (std::string name : {"alpha", "beta"}) {
        // name is captured by value since the loop variable changes; the other captures refer to
        // test locals, which outlive every run below.
        root.add_lazy(name, [&, name] {
            ++made[name];
            auto c = std::make_unique<Command>(name, "The " + name + " command");
            c->flags().boolean("loud", 'l', false, "speak up", &loud);
            c->run = [&, name](const Context&, Command&, const Args&) {
                ran = name;
                return Status{};
            };
            return c;
        });
    }
    std::ostringstream out;
    // out is emptied before each run so every check sees only that run's output.
    auto run = [&](Args argv) {
        out.str("");
        return execute(root, Context::background(), argv, out);
    };

    ASSERT_TRUE(run({"alpha", "-l"}).has_value());
    EXPECT_EQ(ran, "alpha");
    EXPECT_TRUE(loud);
    EXPECT_EQ(made, (std::map<std::string, int>{{"alpha", 1}}));

    // Made after the tree was prepared, it still gets -h/--help.
    ASSERT_TRUE(run({"alpha", "--help"}).has_value());
    EXPECT_NE(out.str().find("  -h, --help   help for alpha"), std::string::npos) << out.str();
    // Printing alpha's help reuses the command already made instead of calling the factory again.
    EXPECT_EQ(made, (std::map<std::string, int>{{"alpha", 1}}));

    // Suggestions for a typo include lazy names and the automatic help command.
    auto unknown = run({"alp"});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message(),
              "unknown command \"alp\" for \"tool\"; did you mean \"alpha\" or \"help\"?");

    // Listing the root's subcommands in help makes every lazy command not made yet, here beta,
    // once.
    ASSERT_TRUE(run({"--help"}).has_value());
    EXPECT_NE(out.str().find("  alpha       The alpha command\n  beta        The beta command\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(made, (std::map<std::string, int>{{"alpha", 1}, {"beta", 1}}));
    // beta, made during that listing, still gains -h.
    ASSERT_TRUE(run({"beta", "-h"}).has_value());
    EXPECT_NE(out.str().find("help for beta"), std::string::npos) << out.str();
}

} // namespace
} // namespace quon::cli
