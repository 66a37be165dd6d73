/*
 * Provides shell completion: scripts for bash, zsh and fish that call the program's hidden
 * __complete command with the words typed so far and show what it prints, one candidate per line
 * with an optional tab and description. completions resolves the words before the cursor to a
 * command with find_command, then offers flag names when the current word starts with "-" and
 * otherwise subcommand names when the current word is the first positional argument. The
 * completion command groups one subcommand per shell, each of which prints its script to the
 * root's output stream.
 */
#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/builtins.hpp"
#include "cli/parse.hpp"
#include "cli/resolve.hpp"

namespace quon::cli {
namespace {

// The program name as part of shell function names.
std::string identifier(std::string_view program) {
    // Every byte that is not an ASCII letter or digit becomes '_', so "my-cli" gives "my_cli" and
    // the shell function name stays valid.
    std::string out(program);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

// Scripts ask the program itself, through the hidden __complete command,
// for the candidates of the word under the cursor.
std::string bash_script(std::string_view program) {
    // In the fmt template doubled braces are literal shell braces, {0} is the program and {1} the
    // function; words 1 through the cursor go to __complete, only the text before a tab becomes a
    // reply, and "-o default" falls back to the shell's default completion when nothing is
    // printed.
    std::string fn = "__" + identifier(program) + "_complete";
    return fmt::format(R"(# bash completion for {0}
{1}() {{
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${{COMP_WORDS[COMP_CWORD]}}
        words=("${{COMP_WORDS[@]}}")
        cword=$COMP_CWORD
    fi
    local out line
    out=$("${{words[0]}}" __complete "${{words[@]:1:cword}}" 2>/dev/null) || return 0
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line ]] && COMPREPLY+=("${{line%%$'\t'*}}")
    done <<<"$out"
    return 0
}}
complete -o default -F {1} {0}
)",
                       program, fn);
}

std::string zsh_script(std::string_view program) {
    // Colons in candidate names are escaped because _describe splits name from description at a
    // colon; with no candidates it falls back to file completion, and the funcstack test runs the
    // function directly when loaded as an autoloaded _program file and registers it with compdef
    // otherwise.
    std::string fn = "__" + identifier(program) + "_complete";
    return fmt::format(R"(#compdef {0}
# zsh completion for {0}
{1}() {{
    local -a lines candidates
    local line name desc
    lines=("${{(@f)$("${{words[1]}}" __complete "${{(@)words[2,CURRENT]}}" 2>/dev/null)}}")
    for line in "${{lines[@]}}"; do
        [[ -z $line ]] && continue
        name=${{line%%$'\t'*}}
        desc=""
        [[ $line == *$'\t'* ]] && desc=${{line#*$'\t'}}
        candidates+=("${{name//:/\\:}}:$desc")
    done
    if (( ${{#candidates}} )); then
        _describe -t {0} '{0}' candidates
    else
        _files
    fi
}}
if [ "$funcstack[1]" = "_{0}" ]; then
    {1} "$@"
else
    compdef {1} {0}
fi
)",
                       program, fn);
}

std::string fish_script(std::string_view program) {
    // The program token is removed and the partly typed token is passed last, so __complete sees
    // the same word list as the other shells; "complete -e" drops any earlier completions for the
    // program first.
    std::string fn = "__" + identifier(program) + "_complete";
    return fmt::format(R"(# fish completion for {0}
function {1}
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -e tokens[1]
    set -l out ($program __complete $tokens "$current" 2>/dev/null)
    if test (count $out) -gt 0
        printf '%s\n' $out
    else
        __fish_complete_path "$current"
    end
end
complete -c {0} -e
complete -c {0} -f -a '({1})'
)",
                       program, fn);
}

std::unique_ptr<Command> shell_command(std::string shell, std::string script, std::string how) {
    auto cmd = std::make_unique<Command>(shell, "Generate the autocompletion script for " + shell);
    cmd->long_desc = "Generate the autocompletion script for " + shell + ".\n\n" + how;
    cmd->args = ArgRule::none();
    // The script is moved into the action, which writes it to the root's stream; ArgRule::none
    // rejects extra words.
    cmd->run = [script = std::move(script)](const Context&, Command& self, const Args&) {
        self.out() << script;
        return Status{};
    };
    return cmd;
}

std::string first_line(const std::string& s) {
    // Gives the whole string when it has no newline.
    return s.substr(0, s.find('\n'));
}

void add_flag_candidates(const Command& cmd, std::string_view cur, std::vector<std::string>& out) {
    std::vector<Flag*> flags = cmd.local_flags();
    auto inherited = cmd.inherited_flags();
    flags.insert(flags.end(), inherited.begin(), inherited.end());
    // Local and inherited flags are merged and sorted by name so candidates come out
    // alphabetically whatever their origin.
    std::sort(flags.begin(), flags.end(),
              [](const Flag* a, const Flag* b) { return a->name < b->name; });
    for (const Flag* f : flags) {
        if (f->hidden) continue;
        std::string desc = first_line(f->usage);
        // Backticks are removed from the one-line usage used as description.
        std::erase(desc, '`');
        if (std::string name = "--" + f->name; name.starts_with(cur)) {
            out.push_back(name + "\t" + desc);
        }
        // A flag without a shorthand is skipped; with cur "-" both "--verbose" and "-v" are
        // offered, with "--v" only the long form.
        if (std::string s = {'-', f->shorthand}; f->shorthand != 0 && s.starts_with(cur)) {
            out.push_back(s + "\t" + desc);
        }
    }
}

} // namespace

std::vector<std::string> completions(Command& root, const Args& words) {
    std::string cur = words.empty() ? "" : words.back();
    // With no words both the current word and the preceding words are empty, which completes at
    // the root.
    Args before(words.begin(), words.empty() ? words.end() : words.end() - 1);
    auto found = find_command(root, before, Lenient::yes);
    // When the preceding words lead to no command there is nothing to offer.
    if (!found) return {};
    Command& cmd = *found->cmd;

    std::vector<std::string> out;
    if (cur.starts_with("-")) {
        add_flag_candidates(cmd, cur, out);
        return out;
    }
    // Names are offered only as the first positional word: not for the
    // value of a flag, nor after an argument or a word that named nothing.
    Args typed = found->args;
    typed.push_back(cur);
    // The current word counts as a command name only if the scan sees it as the sole positional
    // word; "auth lo" under auth gives positional {0} and passes, while a word after a flag that
    // takes a value or after another argument does not.
    auto scanned = scan_args(cmd, typed, Apply::no);
    if (!scanned || scanned->positional != std::vector<std::size_t>{typed.size() - 1}) return out;
    std::vector<const Command*> children;
    // commands() builds every lazy child so that its name and description can be offered.
    for (const auto& child : cmd.commands())
        if (!child->hidden && child->name().starts_with(cur)) children.push_back(child.get());
    std::sort(children.begin(), children.end(),
              [](const Command* a, const Command* b) { return a->name() < b->name(); });
    for (const Command* child : children) {
        // A child without a short description is offered by name alone, without a tab.
        out.push_back(child->short_desc.empty()
                          ? child->name()
                          : child->name() + "\t" + first_line(child->short_desc));
    }
    return out;
}

std::unique_ptr<Command> new_completion_command(const Command& root) {
    std::string program = root.name();
    auto cmd = std::make_unique<Command>(
        "completion", "Generate the autocompletion script for the specified shell");
    cmd->long_desc = "Generate the autocompletion script for " + program +
                     " for the specified shell.\n"
                     "See each sub-command's help for details on how to use the generated "
                     "script.";
    cmd->hidden = true;
    // Each shell subcommand gets help text with the program name filled into its loading
    // instructions; they are added as bash, fish, zsh.
    cmd->add(shell_command(
        "bash", bash_script(program),
        fmt::format("To load completions in your current shell session:\n\n"
                    "\tsource <({0} completion bash)\n\n"
                    "To load completions for every new session, execute once:\n\n"
                    "\t{0} completion bash > ~/.local/share/bash-completion/completions/{0}",
                    program)));
    cmd->add(
        shell_command("fish", fish_script(program),
                      fmt::format("To load completions in your current shell session:\n\n"
                                  "\t{0} completion fish | source\n\n"
                                  "To load completions for every new session, execute once:\n\n"
                                  "\t{0} completion fish > ~/.config/fish/completions/{0}.fish",
                                  program)));
    cmd->add(shell_command(
        "zsh", zsh_script(program),
        fmt::format("Completion must be enabled in your environment (autoload -U compinit; "
                    "compinit).\n\n"
                    "To load completions in your current shell session:\n\n"
                    "\tsource <({0} completion zsh)\n\n"
                    "To load completions for every new session, execute once:\n\n"
                    "\t{0} completion zsh > \"${{fpath[1]}}/_{0}\"",
                    program)));
    return cmd;
}

std::unique_ptr<Command> new_complete_helper() {
    auto cmd = std::make_unique<Command>(
        "__complete", "Request completion candidates for the words typed so far");
    cmd->hidden = true;
    // With flag parsing off, flag-like words such as "--fo" reach the action as words to complete
    // instead of being parsed.
    cmd->disable_flag_parsing = true;
    cmd->run = [](const Context&, Command& self, const Args& words) -> Status {
        // Candidates are resolved from the root, not from this helper, since the words are those
        // typed after the program name.
        for (const auto& line : completions(self.root(), words))
            self.out() << line << '\n';
        return {};
    };
    return cmd;
}

} // namespace quon::cli
