// The installed manual pages against the installed program's own help, for
// every command of the tree.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "e2e/install/installed.hpp"
#include "support/man_text.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

namespace fs = std::filesystem;

fs::path man_dir() {
    return installed_prefix() / "share" / "man" / "man1";
}

// "quon-calls-list" for {"calls", "list"}.
std::string page_title(const std::vector<std::string>& path) {
    std::string name = "quon";
    for (const auto& word : path)
        name += "-" + word;
    return name;
}

// A command to check, with the NAME line its page should have: the summary
// its parent lists for it.
struct Pending {
    std::vector<std::string> path;
    std::string name_line;
};

// Walks the command tree breadth-first from the root. For each command it runs `--help`, requires
// a page named after its path, and compares the page's sections with the help's. It then queues
// each listed child with the NAME line its parent's summary implies.
TEST(ManPagesE2E, EveryListedCommandHasAPageThatShowsItsHelp) {
    std::string quon = (installed_prefix() / "bin" / "quon").string();
    std::set<std::string> expected;
    // The empty path is the root command. Its NAME line is not checked.
    std::deque<Pending> pending{{}};
    while (!pending.empty()) {
        auto [path, name_line] = pending.front();
        pending.pop_front();
        auto args = path;
        args.push_back("--help");
        auto help_run = run_program(quon, args);
        ASSERT_EQ(help_run.exit_code, 0) << help_run.err;

        std::string name = page_title(path) + ".1.gz";
        expected.insert(name);
        ASSERT_TRUE(fs::exists(man_dir() / name)) << name;
        auto help = quon::testing::help_sections(help_run.out);
        auto page = quon::testing::man_sections(quon::testing::format_man_page(man_dir() / name));
        for (const auto& [heading, entries] : help)
            EXPECT_EQ(page[heading], entries) << name << " " << heading;
        // A page holds every help section plus exactly NAME and SEE ALSO, so no extra section can
        // slip in.
        EXPECT_EQ(page.size(), help.size() + 2) << name << ": NAME and SEE ALSO beside the help";
        if (!path.empty()) {
            EXPECT_EQ(page["NAME"], std::vector{name_line}) << name;
        }

        for (const auto& entry : help["COMMANDS"]) {
            // An entry reads "name summary". The summary after the first blank becomes the child's
            // expected NAME text.
            auto blank = entry.find(' ');
            std::string child = entry.substr(0, blank);
            // No page is expected for `help`.
            if (child == "help") continue;
            auto child_path = path;
            child_path.push_back(child);
            std::string title = page_title(child_path);
            pending.push_back({child_path, title + " - " + entry.substr(blank + 1)});
            // The first SEE ALSO entry must link every listed child as title(1).
            EXPECT_NE(page["SEE ALSO"].at(0).find(title + "(1)"), std::string::npos)
                << name << " links " << title;
        }
    }

    std::set<std::string> installed;
    for (const auto& entry : fs::directory_iterator(man_dir()))
        installed.insert(entry.path().filename().string());
    // Comparing sets catches both missing pages and pages for commands no parent lists.
    EXPECT_EQ(installed, expected) << "one page per listed command, none for hidden ones";
}

// mandoc reads no compressed pages: it gets them unpacked.
TEST(ManPagesE2E, PagesHaveNoLintWarnings) {
    quon::testing::TempDir unpacked;
    // `-Wwarning` reports warnings and anything worse. Every page goes into one mandoc call.
    std::vector<std::string> args{"-Tlint", "-Wwarning"};
    for (const auto& entry : fs::directory_iterator(man_dir())) {
        auto page = run_program("gzip", {"-dc", entry.path().string()});
        ASSERT_EQ(page.exit_code, 0) << page.err;
        // `stem` drops the ".gz", so each unpacked file keeps its page name.
        args.push_back(unpacked.file(entry.path().stem().string(), page.out,
                                     fs::perms::owner_read | fs::perms::owner_write));
    }
    auto r = run_program("mandoc", args);
    EXPECT_EQ(r.exit_code, 0);
    // Any lint message on either stream fails the test.
    EXPECT_EQ(r.out + r.err, "");
}

} // namespace
} // namespace quon::e2e
