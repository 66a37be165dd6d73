// The installed completion scripts, loaded by the real shells from where
// those shells look for them.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/install/installed.hpp"
#include "support/man_text.hpp"
#include "support/temp_env.hpp"

namespace quon::e2e {
namespace {

// Completes LINE (the cursor at its end) the way bash does on Tab, with the
// script found by bash-completion's own loader under XDG_DATA_DIRS, or
// sourced by hand where bash-completion is not installed; prints COMPREPLY.
constexpr const char* kBashCompleter = R"(
mode=$1 line=$2
export PATH=$PREFIX/bin:$PATH
if [[ $mode == bash-completion ]]; then
  source /usr/share/bash-completion/bash_completion
  XDG_DATA_DIRS=$PREFIX/share __load_completion quon || { echo "no completion for quon" >&2; exit 1; }
else
  source "$PREFIX/share/bash-completion/completions/quon"
fi
registration=$(complete -p quon)
fn=${registration##*-F }
fn=${fn%% *}
COMP_LINE=$line
COMP_POINT=${#line}
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"$fn" quon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// Joins the items, each followed by a newline, to match the completer's printf output. An empty
// list gives "".
std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += item + "\n";
    return out;
}

// The subcommands `quon campaigns --help` lists.
std::vector<std::string> campaigns_subcommands() {
    // Runs the installed binary so the expected subcommands come from its own help, not a fixed
    // list. Each COMMANDS entry starts with the name and a blank.
    auto help =
        run_program((installed_prefix() / "bin" / "quon").string(), {"campaigns", "--help"});
    auto sections = quon::testing::help_sections(help.out);
    std::vector<std::string> names;
    for (const auto& entry : sections["COMMANDS"])
        names.push_back(entry.substr(0, entry.find(' ')));
    return names;
}

TEST(CompletionE2E, BashCompletesCommandsAndFlags) {
    std::string prefix = "PREFIX=" + installed_prefix().string();
    auto subcommands = campaigns_subcommands();
    // More than five names, so a completer that offers nothing or one word cannot pass.
    ASSERT_GT(subcommands.size(), 5u);
    struct Case {
        std::string line;
        std::vector<std::string> offered;
    };
    // Each line is completed twice: once through bash-completion's loader and once by sourcing the
    // script directly. This covers hosts with and without bash-completion.
    for (const std::string mode : {"bash-completion", "plain"}) {
        for (const auto& [line, offered] : std::vector<Case>{
                 {"quon cam", {"campaigns"}},
                 {"quon campaigns ", subcommands},
                 {"quon calls list --st", {"--status"}},
             }) {
            // "completer" becomes $0 of the `-c` script, and mode and line become $1 and $2. `env`
            // sets PREFIX for the script, and --norc and --noprofile keep the user's startup files
            // out.
            auto r = run_program("env", {prefix, "bash", "--norc", "--noprofile", "-c",
                                         kBashCompleter, "completer", mode, line});
            EXPECT_EQ(r.exit_code, 0) << mode << ": " << r.err;
            // Exact comparison, so extra candidates or a different order fail the case.
            EXPECT_EQ(r.out, lines(offered)) << mode << ": " << line;
        }
    }
}

TEST(CompletionE2E, ZshFindsAndLoadsItsFunction) {
    auto dir = installed_prefix() / "share" / "zsh" / "vendor-completions";
    // `-f` skips startup files. `compinit -u -D` accepts the prefix's directory and writes no dump
    // file. The first print shows the function registered for quon, and `autoload +X` loads it
    // without running it, so `whence` sees a function.
    auto r = run_program("zsh", {"-f", "-c",
                                 "fpath=(" + dir.string() +
                                     " $fpath); autoload -Uz compinit && compinit -u -D && "
                                     "print -r -- $_comps[quon] && autoload +X _quon && "
                                     "whence -w _quon"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "_quon\n_quon: function\n");
    EXPECT_EQ(r.err, "");
}

TEST(CompletionE2E, FishLoadsItsScriptAndCompletes) {
    auto script = installed_prefix() / "share" / "fish" / "vendor_completions.d" / "quon.fish";
    // `--no-execute` only parses the script, catching syntax errors before completion is tried.
    auto checked = run_program("fish", {"--no-execute", script.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;

    // A private home keeps the user's own fish configuration out.
    quon::testing::TempDir home;
    // XDG_DATA_DIRS puts the prefix's share first, so fish finds vendor_completions.d there. PATH
    // makes the installed quon the one completed.
    auto r = run_program(
        "env", {"HOME=" + home.str(), "XDG_CONFIG_HOME=" + home.str() + "/config",
                "XDG_DATA_HOME=" + home.str() + "/data",
                "XDG_DATA_DIRS=" + (installed_prefix() / "share").string() + ":/usr/share",
                "PATH=" + (installed_prefix() / "bin").string() + ":" + std::getenv("PATH"), "fish",
                "-c", "complete --do-complete 'quon cam'"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Fish prints each candidate and its description separated by a tab.
    EXPECT_EQ(r.out, "campaigns\tManage call campaigns\n");
}

} // namespace
} // namespace quon::e2e
