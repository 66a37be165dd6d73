// Golden help texts in the layout users of Go command-line tools know.
#include <gtest/gtest.h>

#include "tree_fixture.hpp"

namespace quon::cli {
namespace {

using testing::Tree;

// Appends --help to the given argv, runs it through the fixture and returns only that run's
// output, because Tree::run clears the buffer first. A failed status is reported, but the text is
// still returned for comparison.
std::string help_of(Tree& t, Args argv) {
    argv.push_back("--help");
    auto status = t.run(argv);
    EXPECT_TRUE(status.has_value());
    return t.out.str();
}

// The long description replaces the short one, and its trailing newline is not doubled. The root's
// use string collapses to "quon [command]", and the help command and --help flag appear because
// execute adds them.
TEST(HelpTest, Root) {
    Tree t;
    EXPECT_EQ(help_of(t, {}), R"(quon-cli is the command line interface.
It signs in through your browser.

Usage:
  quon [command]

Available Commands:
  api         Make an authenticated request
  auth        Manage authentication
  calls       Inspect calls
  help        Help about any command

Flags:
      --debug         verbose HTTP debug logging to stderr
  -h, --help          help for quon
      --host string   override the API host for this command
      --no-color      disable ANSI colour output

Use "quon [command] --help" for more information about a command.
)");
}

// A group without a long description shows its short one. Aliases follow the name, the root's
// persistent flags move under Global Flags, and the hidden secret child is not listed.
TEST(HelpTest, GroupWithAliases) {
    Tree t;
    EXPECT_EQ(help_of(t, {"calls"}), R"(Inspect calls

Usage:
  quon calls [command]

Aliases:
  calls, call

Available Commands:
  list        List calls
  tag         Tag a call
  view        Show one call

Flags:
  -h, --help   help for calls

Global Flags:
      --debug         verbose HTTP debug logging to stderr
      --host string   override the API host for this command
      --no-color      disable ANSI colour output

Use "quon calls [command] --help" for more information about a command.
)");
}

// Leaf usage gets [flags] appended and no closing "Use ..." line. The backquoted word in the jq
// usage becomes the type name and loses its quotes, and the int64 since flag shows as int. Zero or
// false defaults are omitted, while 50 and 1 are shown.
TEST(HelpTest, LeafWithTypesDefaultsAndBackquotedName) {
    Tree t;
    EXPECT_EQ(help_of(t, {"calls", "list"}), R"(List calls

Usage:
  quon calls list [flags]

Aliases:
  list, ls

Flags:
  -h, --help        help for list
      --jq jq       filter JSON output through jq
  -J, --json        output JSON
  -L, --limit int   results per page (default 50)
      --page int    page number (1-indexed) (default 1)
      --since int   only calls after this id
  -y, --yes         skip the confirmation prompt

Global Flags:
      --debug         verbose HTTP debug logging to stderr
      --host string   override the API host for this command
      --no-color      disable ANSI colour output
)");
}

// login defines its own --host, so the root's persistent --host drops out of Global Flags and only
// the local one is listed. The five-minute timeout default prints as 5m0s.
TEST(HelpTest, ShadowedGlobalFlagIsHidden) {
    Tree t;
    EXPECT_EQ(help_of(t, {"auth", "login"}), R"(Authenticate via browser

Usage:
  quon auth login [flags]

Flags:
  -h, --help               help for login
      --host string        override the configured API host
      --no-browser         skip auto-launching the browser
      --scope strings      override scopes to request
      --timeout duration   how long to wait for the browser callback (default 5m0s)

Global Flags:
      --debug      verbose HTTP debug logging to stderr
      --no-color   disable ANSI colour output
)");
}

TEST(HelpTest, LongTextExamplesBareValuesAndListDefaults) {
    Tree t;
    Command& api = t.find({"api"});
    // Trailing spaces and blank lines are trimmed from the long text, while the example keeps its
    // leading indentation.
    api.long_desc = "Reach any endpoint.  \n\n";
    api.example = "  quon api /campaigns\n  quon api GET /x";
    std::vector<std::string> tags;
    std::chrono::nanoseconds wait{};
    bool flag = false;
    // A default element containing a comma is quoted, giving [a,"b,c"], and a newline in the usage
    // continues under the usage column. A zero duration shows no default, while a true boolean
    // does.
    api.flags().string_list("tag", 0, {"a", "b,c"}, "tags to send;\nrepeatable", &tags);
    api.flags().duration("wait", 0, {}, "how long to wait", &wait);
    api.flags().boolean("verbose", 'v', true, "talk more", &flag);
    EXPECT_EQ(help_of(t, {"api"}), R"(Reach any endpoint.

Usage:
  quon api [METHOD] <path> [flags]

Examples:
  quon api /campaigns
  quon api GET /x

Flags:
  -D, --download string[="@"]   save the body to FILE
  -F, --field strings           key=value field; repeatable
  -H, --header stringArray      header to add; repeatable
  -h, --help                    help for api
  -X, --method string           HTTP method (default "GET")
      --ratio float             sampling ratio (default 0.5)
      --tag strings             tags to send;
                                repeatable (default [a,"b,c"])
  -v, --verbose                 talk more (default true)
      --wait duration           how long to wait

Global Flags:
      --debug         verbose HTTP debug logging to stderr
      --host string   override the API host for this command
      --no-color      disable ANSI colour output
)");
}

TEST(HelpTest, UseLineKeepsAnExplicitFlagsMarker) {
    Tree t;
    // A use string that already holds [flags] is printed as it is, without a second marker.
    t.find({"calls", "view"}).use = "view [flags] <id>";
    EXPECT_TRUE(help_of(t, {"calls", "view"}).starts_with(R"(Show one call

Usage:
  quon calls view [flags] <id>

Flags:
)"));
}

// A command with neither an action nor subcommands prints nothing when run and is left out of its
// parent's command list.
TEST(HelpTest, CommandWithoutDescriptionOrAction) {
    Command root("tool");
    root.add(std::make_unique<Command>("topic")); // no action, no subcommands
    std::ostringstream out;
    ASSERT_TRUE(execute(root, Context::background(), {"topic"}, out).has_value());
    EXPECT_EQ(out.str(), "");
    // out is not cleared between the two runs, which is harmless only because the first one wrote
    // nothing.
    ASSERT_TRUE(execute(root, Context::background(), {}, out).has_value());
    // "topic" does nothing, so only help is listed.
    EXPECT_EQ(out.str(), R"(Usage:
  tool [command]

Available Commands:
  help        Help about any command

Flags:
  -h, --help   help for tool

Use "tool [command] --help" for more information about a command.
)");
}

} // namespace
} // namespace quon::cli
