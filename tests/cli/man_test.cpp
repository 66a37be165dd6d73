// Manual pages against the help text they are written from.
#include "cli/man.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/man_text.hpp"
#include "support/temp_env.hpp"
#include "tree_fixture.hpp"

namespace quon::cli {
namespace {

using testing::Tree;

const ManHeader kHeader{"2025-01-31", "quon 1.2.3", "quon manual"};

// The fixture's tree as execute leaves it: with --help flags and the
// help, completion and __complete commands.
void decorate(Tree& t) {
    ASSERT_TRUE(t.run({}).has_value());
}

TEST(ManTest, PagesForWhatTheHelpListsWithLinksBothWays) {
    Tree t;
    decorate(t);
    std::vector<std::string> names;
    for (const Command* c : documented_commands(*t.root))
        names.push_back(man_page_name(*c));
    EXPECT_EQ(names, (std::vector<std::string>{"quon.1", "quon-api.1", "quon-auth.1",
                                               "quon-calls.1", "quon-auth-login.1",
                                               "quon-auth-logout.1", "quon-calls-list.1",
                                               "quon-calls-tag.1", "quon-calls-view.1"}));

    std::string group = man_page(t.find({"calls"}), kHeader);
    EXPECT_TRUE(
        group.starts_with(".TH \"QUON\\-CALLS\" 1 \"2025-01-31\" \"quon 1.2.3\" \"quon manual\"\n"
                          ".SH NAME\nquon\\-calls \\-\nInspect calls\n"))
        << group;
    EXPECT_TRUE(group.ends_with(".SH SEE ALSO\n.BR quon (1),\n.BR quon\\-calls\\-list (1),\n"
                                ".BR quon\\-calls\\-tag (1),\n.BR quon\\-calls\\-view (1)\n"))
        << group;
    EXPECT_TRUE(man_page(t.find({"calls", "list"}), kHeader)
                    .ends_with(".SH SEE ALSO\n.BR quon\\-calls (1)\n"));
}

// Escapes that every formatter reads the same way: a minus for each hyphen
// (man pages are searched and copied from), \e for a backslash, named
// quotes, code points for anything outside ASCII.
TEST(ManTest, EscapesForRoff) {
    struct Case {
        std::string text, roff;
    };
    for (const auto& [text, roff] : std::vector<Case>{
             {"--no-color", "\\-\\-no\\-color"},
             {".TH x", "\\&.TH x"},
             {"a.b 'c' `d`", "a.b \\(aqc\\(aq \\(gad\\(ga"},
             {"C:\\fB\\n", "C:\\efB\\en"},
             {"\u2014 \U0001F600 \xff\xe2\x80", "\\[u2014] \\[u1F600] \\[uFFFD]\\[uFFFD]\\[uFFFD]"},
         }) {
        EXPECT_EQ(roff_escape(text), roff) << text;
    }
}

// Texts that roff would swallow or change if they went in unescaped: control
// lines, escapes, hyphens that become typographic ones, quotes, non-ASCII,
// a dot at the start of a wrapped input line, tabs, a multi-line usage.
TEST(ManTest, FormattedPageShowsTheHelpTextUnchanged) {
    Tree t;
    Command& list = t.find({"calls", "list"});
    list.long_desc =
        ".TH looks like a request\n'br looks like one too\nback\\slash C:\\fB\\n, a `tick`, "
        "em \u2014 dash, no-answer\n\n  indented -x kept\n\tafter a tab\n\nwords " +
        std::string(70, 'x') + " .dot after the wrap\tand a tab";
    list.example = "  quon calls list --jq '.calls[].id'\n\n  quon calls list -L 5";
    std::string format;
    list.flags().string("format", 0, "a\\b \"q\"", "how to print:\n.one per line\n'x' - \\e",
                        &format);
    decorate(t);

    quon::testing::TempDir dir;
    for (const Command* c : documented_commands(*t.root)) {
        std::string path = (dir.path() / man_page_name(*c)).string();
        ASSERT_TRUE(write_private_file(path, man_page(*c, kHeader)).has_value());

        std::ostringstream lint;
        auto linted = quon::run(Context::background(), {"mandoc",
                                                        {"-Tlint", "-Wwarning", path},
                                                        stdio::Null{},
                                                        stdio::Capture{&lint},
                                                        stdio::Capture{&lint}});
        EXPECT_TRUE(linted.has_value()) << lint.str();
        EXPECT_EQ(lint.str(), "");

        auto page = quon::testing::man_sections(quon::testing::format_man_page(path));
        auto help = quon::testing::help_sections(c->help());
        for (const auto& [heading, entries] : help)
            EXPECT_EQ(page[heading], entries) << man_page_name(*c) << " " << heading;
        EXPECT_EQ(page.size(), help.size() + 2) << man_page_name(*c); // NAME, SEE ALSO
    }
}

} // namespace
} // namespace quon::cli
