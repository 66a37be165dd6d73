// The flag grammar and its messages, driven through execute.
#include <functional>

#include <gtest/gtest.h>

#include "tree_fixture.hpp"

namespace quon::cli {
namespace {

using namespace std::chrono_literals;
using testing::Tree;
using Strings = std::vector<std::string>;

// One argv and a check that reads the fixture's bound variables after a successful run.
struct GrammarCase {
    Args argv;
    std::function<void(Tree&)> check;
};

// Long flags take a value after "=" or as the next word; shorthands take it as the next word,
// attached, or after "="; combined booleans end at a value-taking letter, which takes the rest or
// the next word.
TEST(FlagGrammarTest, AcceptsEveryForm) {
    const GrammarCase cases[] = {
        {{"calls", "list", "--limit=5"}, [](Tree& t) { EXPECT_EQ(t.limit, 5); }},
        {{"calls", "list", "--limit", "5"}, [](Tree& t) { EXPECT_EQ(t.limit, 5); }},
        {{"calls", "list", "-L", "5"}, [](Tree& t) { EXPECT_EQ(t.limit, 5); }},
        {{"calls", "list", "-L5"}, [](Tree& t) { EXPECT_EQ(t.limit, 5); }},
        {{"calls", "list", "-L=5"}, [](Tree& t) { EXPECT_EQ(t.limit, 5); }},
        {{"calls", "list", "-L", "-5"}, [](Tree& t) { EXPECT_EQ(t.limit, -5); }},
        {{"calls", "list", "-yJ"},
         [](Tree& t) {
             EXPECT_TRUE(t.yes);
             EXPECT_TRUE(t.json);
         }},
        {{"calls", "list", "-yL5"},
         [](Tree& t) {
             // In -yL5, y is boolean and L takes the remaining "5".
             EXPECT_TRUE(t.yes);
             EXPECT_EQ(t.limit, 5);
         }},
        {{"calls", "list", "-yL", "7"},
         [](Tree& t) {
             EXPECT_TRUE(t.yes);
             EXPECT_EQ(t.limit, 7);
         }},
        {{"calls", "list", "-y=false"}, [](Tree& t) { EXPECT_FALSE(t.yes); }},
        {{"calls", "list", "--yes=false"},
         [](Tree& t) {
             EXPECT_FALSE(t.yes);
             // An explicit false still counts as given.
             EXPECT_TRUE(t.root->find_child("calls")->find_child("list")->changed("yes"));
         }},
        {{"calls", "list", "--since", "0x10", "--page=010"},
         [](Tree& t) {
             // Integers accept base prefixes: 0x10 is 16 and a leading zero means octal, so 010 is
             // 8.
             EXPECT_EQ(t.since, 16);
             EXPECT_EQ(t.page, 8);
         }},
        {{"calls", "list", "--jq", ".data[] | .id"},
         [](Tree& t) { EXPECT_EQ(t.jq, ".data[] | .id"); }},
        // Defaults stay when a flag is absent.
        {{"calls", "list"},
         [](Tree& t) {
             EXPECT_EQ(t.limit, 50);
             EXPECT_EQ(t.page, 1);
             EXPECT_EQ(t.timeout, 5min);
             EXPECT_EQ(t.method, "GET");
             EXPECT_EQ(t.ratio, 0.5);
         }},
        // A boolean never takes the next word as its value.
        {{"calls", "view", "--debug", "42"},
         [](Tree& t) {
             EXPECT_TRUE(t.debug);
             EXPECT_EQ(t.ran_args, Strings{"42"});
         }},
        {{"calls", "view", "--debug", "false"},
         [](Tree& t) {
             // "false" is not read as --debug's value; it becomes a positional argument.
             EXPECT_TRUE(t.debug);
             EXPECT_EQ(t.ran_args, Strings{"false"});
         }},
        // Flags after and between positionals.
        {{"api", "POST", "-X", "PUT", "/x", "--ratio", "1.5"},
         [](Tree& t) {
             EXPECT_EQ(t.method, "PUT");
             EXPECT_EQ(t.ratio, 1.5);
             // -X takes "PUT" while POST and /x stay positional in order.
             EXPECT_EQ(t.ran_args, (Strings{"POST", "/x"}));
         }},
        {{"api", "--", "-X", "--ratio"},
         [](Tree& t) {
             EXPECT_EQ(t.method, "GET");
             // After "--" every word is positional, even ones that look like flags.
             EXPECT_EQ(t.ran_args, (Strings{"-X", "--ratio"}));
         }},
        {{"api", "-"}, [](Tree& t) { EXPECT_EQ(t.ran_args, Strings{"-"}); }},
        {{"api", "-X", "--", "/x"},
         [](Tree& t) {
             // A value-taking flag consumes the next word even when it is "--", so the terminator
             // never applies and /x stays positional.
             EXPECT_EQ(t.method, "--");
             EXPECT_EQ(t.ran_args, Strings{"/x"});
         }},
        // A bare-value flag takes its fixed value and leaves the next word.
        {{"api", "--download", "/x"},
         [](Tree& t) {
             // With no "=", --download takes its fixed value "@"; only the "=" form supplies
             // another.
             EXPECT_EQ(t.download, "@");
             EXPECT_EQ(t.ran_args, Strings{"/x"});
         }},
        {{"api", "-D", "/x"}, [](Tree& t) { EXPECT_EQ(t.download, "@"); }},
        {{"api", "--download=out.wav", "/x"}, [](Tree& t) { EXPECT_EQ(t.download, "out.wav"); }},
        {{"api", "-D=out.wav", "/x"}, [](Tree& t) { EXPECT_EQ(t.download, "out.wav"); }},
        // Lists: each occurrence one CSV record; arrays never split.
        {{"api", "/x", "-F", "a=1,b=2", "--field", "\"c=x,y\"", "-F", "\"d=say \"\"hi\"\"\""},
         [](Tree& t) {
             // The CSV parse strips quotes: "c=x,y" gives one item and a doubled quote becomes
             // one.
             EXPECT_EQ(t.fields, (Strings{"a=1", "b=2", "c=x,y", "d=say \"hi\""}));
         }},
        {{"api", "/x", "-H", "A: 1,2", "-H", "B: \"3\""},
         [](Tree& t) {
             EXPECT_EQ(t.headers, (Strings{"A: 1,2", "B: \"3\""}));
         }},
        {{"auth", "login", "--scope", "a", "--scope", "b,c"},
         [](Tree& t) {
             // A list gathers items across occurrences, splitting each on commas.
             EXPECT_EQ(t.scopes, (Strings{"a", "b", "c"}));
         }},
        {{"auth", "login", "--timeout", "1h30m"}, [](Tree& t) { EXPECT_EQ(t.timeout, 90min); }},
        {{"auth", "login", "--timeout=-1.5s"}, [](Tree& t) { EXPECT_EQ(t.timeout, -1500ms); }},
        // Persistent flags anywhere, also before the subcommand's name.
        {{"--host", "h.example", "calls", "--no-color", "list"},
         [](Tree& t) {
             // Persistent flags apply wherever they appear, including between a group and its
             // subcommand.
             EXPECT_EQ(t.host, "h.example");
             EXPECT_TRUE(t.no_color);
             EXPECT_EQ(t.ran, "quon calls list");
         }},
    };
    // Each case uses a fresh Tree, and the trace names its argv when a check fails.
    for (const auto& c : cases) {
        Tree t;
        auto status = t.run(c.argv);
        ASSERT_TRUE(status.has_value())
            << ::testing::PrintToString(c.argv) << ": " << status.error().message();
        SCOPED_TRACE(::testing::PrintToString(c.argv));
        c.check(t);
    }
}

TEST(FlagGrammarTest, RejectsWithFrameworkMessages) {
    struct Case {
        Args argv;
        std::string want;
    };
    // For combined shorthands the message quotes the rest from the bad letter, so "-yzJ" reports
    // "-zJ".
    const Case cases[] = {
        {{"calls", "list", "--foo"}, "unknown flag: --foo"},
        {{"calls", "list", "--foo=1"}, "unknown flag: --foo"},
        {{"--bogus", "calls", "list"}, "unknown flag: --bogus"},
        {{"calls", "view", "1", "--json"}, "unknown flag: --json"},
        {{"calls", "list", "-z"}, "unknown shorthand flag: 'z' in -z"},
        {{"calls", "list", "-yz"}, "unknown shorthand flag: 'z' in -z"},
        {{"calls", "list", "-yzJ"}, "unknown shorthand flag: 'z' in -zJ"},
        {{"calls", "list", "--limit"}, "flag needs an argument: --limit"},
        {{"calls", "list", "--host"}, "flag needs an argument: --host"},
        {{"calls", "list", "-L"}, "flag needs an argument: 'L' in -L"},
        {{"calls", "list", "-yL"}, "flag needs an argument: 'L' in -L"},
        {{"calls", "list", "---x"}, "bad flag syntax: ---x"},
        {{"calls", "list", "--=x"}, "bad flag syntax: --=x"},
        {{"calls", "list", "-L", "x"},
         R"(invalid argument "x" for "-L, --limit" flag: strconv.ParseInt: parsing "x": invalid syntax)"},
        {{"calls", "list", "-L="},
         R"(invalid argument "=" for "-L, --limit" flag: strconv.ParseInt: parsing "=": invalid syntax)"},
        {{"calls", "list", "--page", "x"},
         R"(invalid argument "x" for "--page" flag: strconv.ParseInt: parsing "x": invalid syntax)"},
        {{"calls", "list", "--yes=maybe"},
         R"(invalid argument "maybe" for "-y, --yes" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
        {{"calls", "list", "--since", "99999999999999999999"},
         R"(invalid argument "99999999999999999999" for "--since" flag: strconv.ParseInt: parsing "99999999999999999999": value out of range)"},
        {{"calls", "list", "--limit", "3000000000"},
         R"(invalid argument "3000000000" for "-L, --limit" flag: strconv.ParseInt: parsing "3000000000": value out of range)"},
        {{"auth", "login", "--timeout", "5x"},
         R"(invalid argument "5x" for "--timeout" flag: time: invalid duration "5x")"},
        {{"api", "/x", "--ratio", "half"},
         R"(invalid argument "half" for "--ratio" flag: strconv.ParseFloat: parsing "half": invalid syntax)"},
        {{"api", "/x", "-F", "a\"b"},
         R"(invalid argument "a\"b" for "-F, --field" flag: bare " in unquoted field at column 2)"},
        {{"api", "/x", "-F", "ok,\"open"},
         R"(invalid argument "ok,\"open" for "-F, --field" flag: missing closing " for the field at column 4)"},
    };
    for (const auto& c : cases) {
        Tree t;
        auto status = t.run(c.argv);
        ASSERT_FALSE(status.has_value()) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(status.error().message(), c.want) << ::testing::PrintToString(c.argv);
        // No parse error may run the action or print anything.
        EXPECT_EQ(t.ran, "") << "action ran despite " << c.want;
        EXPECT_EQ(t.out.str(), "") << "printed on error";
    }
}

// login's own --host shadows the root's persistent one wherever it appears, even before "auth",
// and the root's flag stays untouched.
TEST(FlagGrammarTest, LocalFlagShadowsInheritedOne) {
    for (const Args& argv :
         {Args{"auth", "login", "--host", "staging"}, Args{"--host", "staging", "auth", "login"}}) {
        Tree t;
        ASSERT_TRUE(t.run(argv).has_value());
        EXPECT_EQ(t.login_host, "staging");
        EXPECT_EQ(t.host, "");
        EXPECT_FALSE(t.root->persistent_flags().lookup("host")->changed);
        EXPECT_TRUE(t.find({"auth", "login"}).changed("host"));
    }
}

// changed means given, not different from the default; inherited flags are found through
// find_flag, which returns the root's own flag object, and unknown names give false.
TEST(FlagGrammarTest, ChangedTellsGivenFromDefaulted) {
    Tree t;
    ASSERT_TRUE(t.run({"--debug", "calls", "list", "-L", "50"}).has_value());
    Command& list = t.find({"calls", "list"});
    EXPECT_TRUE(list.changed("limit")); // given, even though equal to the default
    EXPECT_FALSE(list.changed("page"));
    EXPECT_TRUE(list.changed("debug")); // inherited
    EXPECT_FALSE(list.changed("no-color"));
    EXPECT_FALSE(list.changed("no-such-flag"));
    EXPECT_EQ(list.find_flag("debug"), t.root->persistent_flags().lookup("debug"));
}

// A second run on the same tree resets what the first was given: help is not shown again and limit
// no longer counts as changed.
TEST(FlagGrammarTest, ARunForgetsWhatThePreviousRunWasGiven) {
    Tree t;
    ASSERT_TRUE(t.run({"calls", "list", "-L", "5", "--help"}).has_value());
    ASSERT_TRUE(t.run({"calls", "list"}).has_value());
    EXPECT_EQ(t.ran, "quon calls list"); // --help no longer set
    EXPECT_FALSE(t.find({"calls", "list"}).changed("limit"));
}

// Binding writes the default into the variable at once; the first occurrence replaces it, a list
// splits each word on commas, an array keeps each word whole.
TEST(FlagGrammarTest, FirstListOccurrenceReplacesTheDefault) {
    Strings items, array;
    Command root("tool");
    root.run = [](const Context&, Command&, const Args&) { return Status{}; };
    root.flags().string_list("item", 'i', {"x", "y"}, "items", &items);
    root.flags().string_array("each", 'e', {"x,y"}, "each", &array);
    EXPECT_EQ(items, (Strings{"x", "y"}));
    EXPECT_EQ(array, Strings{"x,y"});

    std::ostringstream out;
    ASSERT_TRUE(
        execute(root, Context::background(), {"-i", "a", "-i", "b,c", "-e", "p,q", "-e", "r"}, out)
            .has_value());
    EXPECT_EQ(items, (Strings{"a", "b", "c"}));
    EXPECT_EQ(array, (Strings{"p,q", "r"}));
}

// Missing required flags are named in sorted order, not declaration order, and an empty value
// still counts as given.
TEST(FlagGrammarTest, RequiredFlagsAreNamedInOrder) {
    std::string a, b, c;
    Command root("tool");
    root.run = [](const Context&, Command&, const Args&) { return Status{}; };
    root.flags().string("beta", 0, "", "b", &b).mark_required();
    root.flags().string("alpha", 0, "", "a", &a).mark_required();
    root.flags().string("gamma", 0, "", "c", &c);
    std::ostringstream out;
    auto run = [&](Args argv) { return execute(root, Context::background(), argv, out); };

    EXPECT_EQ(run({}).error().message(), R"(required flag(s) "alpha", "beta" not set)");
    EXPECT_EQ(run({"--gamma", "1", "--beta", "2"}).error().message(),
              R"(required flag(s) "alpha" not set)");
    EXPECT_TRUE(run({"--alpha", "", "--beta", "2"}).has_value()); // empty but given
}

} // namespace
} // namespace quon::cli
