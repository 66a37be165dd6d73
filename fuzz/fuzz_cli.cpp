// Parses arbitrary command lines against the program's whole command tree:
// resolving the command, the flag grammar, argument counts, required flags,
// help and completion. The tree's own actions and pre-run hooks are replaced
// by no-ops first, so nothing is loaded, stored or sent. Every line must end
// in a result or in an error with a message.
//
// Input: the words of the command line, separated by NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cmd/root/root.hpp"
#include "pkg/factory/factory.hpp"

namespace {

using namespace quon;

void check(bool ok) {
    if (!ok) std::abort();
}

cli::Args split_words(std::string_view input) {
    cli::Args words;
    while (true) {
        const auto nul = input.find('\0');
        words.emplace_back(input.substr(0, nul));
        if (nul == std::string_view::npos) return words;
        input.remove_prefix(nul + 1);
    }
}

// Actions set by the tree's constructors do nothing; the framework's
// built-in commands (help, completion), added later by execute, keep theirs:
// they only print. Each replacement holds the action it replaces, which owns the
// option record that the command's flags write to.
void disarm(cli::Command& cmd) {
    const auto disable = [](cli::RunFn& action) {
        if (!action) return;
        action = [kept = std::move(action)](const Context&, cli::Command&,
                                            const cli::Args&) -> Status { return {}; };
    };
    disable(cmd.run);
    disable(cmd.persistent_pre_run);
    for (const auto& child : cmd.commands())
        disarm(*child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const cli::Args argv = size == 0 ? cli::Args{} : split_words(input);

    std::istringstream in;
    std::ostringstream out, err;
    pkg::iostreams::IOStreams io{.in = &in, .out = &out, .err_out = &err};
    auto f = pkg::factory::NewWith({.io = &io, .store = nullptr, .load_config = [] {
                                        return Result<pkg::config::Config>(
                                            fail("no configuration while fuzzing"));
                                    }});
    auto root = cmd::root::NewCmdRoot(*f, {"1.0.0", "abc1234", "2026-01-02T03:04:05Z"});
    disarm(*root);

    const Status st = cli::execute(*root, Context::background(), argv, out);
    if (!st) check(!st.error().message().empty());
    return 0;
}
