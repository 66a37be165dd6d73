/*
 * Exercises the hidden __complete entry point and the shell scripts printed by the completion
 * command. The complete helper puts "__complete" in front of the given words, runs the fixture
 * tree and splits what it printed into lines, each a candidate name, a tab and its description.
 * The plain tests cover subcommand candidates, flag candidates after a dash, and the empty answer
 * when the current word is a flag's value. BashCompletionTest runs real bash against the printed
 * script, with a fake quon program that records the arguments it was given and replays an answer
 * captured from a real __complete run.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tree_fixture.hpp"

namespace quon::cli {
namespace {

using testing::Tree;
using Strings = std::vector<std::string>;

// Splits on '\n' and drops each terminator, so "a\nb\n" gives {"a", "b"} and "" gives an empty
// list.
Strings lines_of(const std::string& text) {
    Strings out;
    std::size_t start = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // Text after the last newline is never added to the result; here "a" leaves start at 0 against
    // a size of 1, so only this expectation fails.
    EXPECT_EQ(start, text.size()) << "output does not end in a newline";
    return out;
}

// The words are taken by value so the "__complete" prefix never reaches the caller's list; a
// failed run records a failure but its output is still split and returned.
Strings complete(Tree& t, Args words) {
    words.insert(words.begin(), "__complete");
    auto status = t.run(words);
    EXPECT_TRUE(status.has_value()) << status.error().message();
    return lines_of(t.out.str());
}

TEST(CompletionTest, OffersSubcommandsWithDescriptions) {
    Tree t;
    EXPECT_EQ(complete(t, {""}),
              (Strings{"api\tMake an authenticated request", "auth\tManage authentication",
                       "calls\tInspect calls", "help\tHelp about any command"}));
    // No words at all is treated exactly like a single empty current word.
    EXPECT_EQ(complete(t, {}), complete(t, {""}));
    EXPECT_EQ(complete(t, {"a"}),
              (Strings{"api\tMake an authenticated request", "auth\tManage authentication"}));
    // Only the last word is completed by prefix; the words before it just select the command whose
    // children are offered.
    EXPECT_EQ(complete(t, {"auth", "log"}),
              (Strings{"login\tAuthenticate via browser", "logout\tLog out of a host"}));
    // Hidden commands and aliases are not offered; flags before a name are skipped.
    EXPECT_EQ(complete(t, {"calls", "s"}), Strings{});
    // "call" works as a path word here even though aliases are never offered; --host consumes "h"
    // as its value while the boolean --debug consumes nothing.
    EXPECT_EQ(complete(t, {"--host", "h", "--debug", "call", "v"}), Strings{"view\tShow one call"});
    // The completion command exists (see PrintsScriptsForEachShell) but is not among the root's
    // candidates, so "co" matches nothing.
    EXPECT_EQ(complete(t, {"co"}), Strings{});
    // An unknown command before the current word yields no candidates rather than an error.
    EXPECT_EQ(complete(t, {"nope", ""}), Strings{});
}

TEST(CompletionTest, OffersFlagsForADash) {
    Tree t;
    EXPECT_EQ(complete(t, {"calls", "list", "--l"}), Strings{"--limit\tresults per page"});
    // A "--" prefix lists login's own flags merged with the inherited persistent ones and the
    // automatic --help, sorted by name; shorthands are left out since the word already has two
    // dashes.
    EXPECT_EQ(
        complete(t, {"auth", "login", "--"}),
        (Strings{"--debug\tverbose HTTP debug logging to stderr", "--help\thelp for login",
                 "--host\toverride the configured API host",
                 "--no-browser\tskip auto-launching the browser",
                 "--no-color\tdisable ANSI colour output", "--scope\toverride scopes to request",
                 "--timeout\thow long to wait for the browser callback"}));
    // A boolean shorthand given earlier does not disturb completion, and both long names sharing
    // the "--j" prefix come back.
    EXPECT_EQ(complete(t, {"calls", "list", "-J", "--j"}),
              (Strings{"--jq\tfilter JSON output through jq", "--json\toutput JSON"}));
    // A single-dash word completes shorthands, each offered in its short form with the flag's
    // description.
    EXPECT_EQ(complete(t, {"api", "-X"}), Strings{"-X\tHTTP method"});
    EXPECT_EQ(complete(t, {"calls", "list", "-"}).size(), 14u); // 10 flags, 4 shorthands
    // Hidden flags stay hidden.
    EXPECT_EQ(complete(t, {"api", "--to"}), Strings{});
}

TEST(CompletionTest, LeavesFlagValuesToTheShell) {
    Tree t;
    // After a flag that needs a value nothing is printed, leaving the shell's default completion
    // to act; the bash test checks that the script registers with -o default.
    EXPECT_EQ(complete(t, {"--host", ""}), Strings{});
    EXPECT_EQ(complete(t, {"calls", "list", "-L", ""}), Strings{});
    // --debug takes no value, so the empty word after it is again a command position and the four
    // root subcommands are offered.
    EXPECT_EQ(complete(t, {"--debug", ""}).size(), 4u); // booleans take no value
}

TEST(CompletionTest, PrintsScriptsForEachShell) {
    Tree t;
    // Each script must define __quon_complete and call the program with " __complete " as a
    // separate word; the expectations read t.out per run as holding only that run's script.
    for (std::string shell : {"bash", "zsh", "fish"}) {
        ASSERT_TRUE(t.run({"completion", shell}).has_value());
        std::string script = t.out.str();
        EXPECT_NE(script.find("__quon_complete"), std::string::npos) << shell;
        EXPECT_NE(script.find(" __complete "), std::string::npos) << shell;
    }
    // An unsupported shell is rejected like an unknown subcommand, with the supported ones
    // suggested in sorted order.
    auto status = t.run({"completion", "tcsh"});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(
        status.error().message(),
        R"(unknown command "tcsh" for "quon completion"; did you mean "bash", "fish" or "zsh"?)");
}

// Gives each test a scratch directory named after the process id, created in SetUp and removed
// with everything in it in TearDown.
class BashCompletionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("quon-completion-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Replaces any earlier file of the same name and returns its full path for pasting into shell
    // commands.
    std::string write(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Runs a bash snippet and returns its standard output.
    std::string bash(const std::string& snippet) {
        std::string script = write("run.sh", snippet);
        std::string output = (dir_ / "out.txt").string();
        // bash runs without rc or profile files so user settings cannot change the result; stdout
        // lands in out.txt and is read back after bash exits, and a nonzero status fails the test
        // but the output is still returned.
        int rc = std::system(("bash --norc --noprofile " + script + " >" + output).c_str());
        EXPECT_EQ(rc, 0);
        std::ifstream in(output);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

TEST_F(BashCompletionTest, ScriptIsValidBash) {
    Tree t;
    ASSERT_TRUE(t.run({"completion", "bash"}).has_value());
    std::string path = write("quon.bash", t.out.str());
    // bash -n only parses the script without running it, so this checks syntax alone.
    EXPECT_EQ(std::system(("bash -n " + path).c_str()), 0);
}

TEST_F(BashCompletionTest, ScriptFillsCompReplyFromTheHelper) {
    Tree t;
    ASSERT_TRUE(t.run({"completion", "bash"}).has_value());
    std::string completion = write("quon.bash", t.out.str());
    // The helper answers with what the real __complete printed for these
    // words, and records the words it was given.
    ASSERT_TRUE(t.run({"__complete", "auth", "lo"}).has_value());
    std::string answer = write("answer.txt", t.out.str());
    // The fake program writes each argument followed by "|" to the argv file and then prints the
    // captured answer; COMP_WORDS below starts with its full path, so that path is what the
    // completion function runs.
    std::string fake = write("quon", "#!/bin/sh\nprintf '%s|' \"$@\" >" + (dir_ / "argv").string() +
                                         "\ncat " + answer + "\n");
    // owner_all gives the owner read, write and execute rights so bash can run the fake program.
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);

    // COMP_CWORD=2 puts the cursor on "lo"; the captured answer carries tab-separated
    // descriptions, yet COMPREPLY must hold bare names, and complete -p prints how the function
    // was registered.
    std::string out = bash("source " + completion + "\n" + "COMP_WORDS=(" + fake +
                           " auth lo)\nCOMP_CWORD=2\n"
                           "__quon_complete\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n"
                           "complete -p quon\n");
    EXPECT_EQ(out, "login\nlogout\ncomplete -o default -F __quon_complete quon\n");
    std::ifstream argv(dir_ / "argv");
    // The script passes "__complete" followed by every word after the program name, each as its
    // own argument.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(argv), {}), "__complete|auth|lo|");

    // An empty current word is passed on as an empty argument.
    bash("source " + completion + "\nCOMP_WORDS=(" + fake +
         " auth '')\nCOMP_CWORD=2\n__quon_complete\n");
    std::ifstream argv2(dir_ / "argv");
    // The empty field between the last two bars is the empty current word; this second run rewrote
    // the argv file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(argv2), {}), "__complete|auth||");
}

} // namespace
} // namespace quon::cli
