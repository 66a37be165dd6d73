/*
 * Builds the built-in help command. It walks from the root through the child names given as
 * arguments and prints the help of the command reached, which is the root itself when no arguments
 * are given.
 */
#include "cli/builtins.hpp"

#include <ostream>

namespace quon::cli {
namespace {

// What the help command shows for a word that names nothing: the topics as
// typed, then the root's usage.
std::string unknown_topic(const Command& root, const Args& topic) {
    // Each word is wrapped in backquotes, with a blank between words.
    std::string out = "Unknown help topic [";
    for (std::size_t i = 0; i < topic.size(); ++i)
        out += (i > 0 ? " `" : "`") + topic[i] + "`";
    return out + "]\n" + root.usage();
}

} // namespace

std::unique_ptr<Command> new_help_command(const Command& root) {
    auto cmd = std::make_unique<Command>("help [command]", "Help about any command");
    cmd->long_desc = "Help provides help for any command in the application.\nSimply type " +
                     root.name() + " help [path to command] for full details.";
    cmd->run = [](const Context&, Command& self, const Args& args) -> Status {
        Command& root = self.root();
        Command* target = &root;
        for (const auto& word : args) {
            target = target->find_child(word);
            // One unknown word stops the walk, yet the message lists every word typed: "help foo
            // bar" prints Unknown help topic [`foo` `bar`] and the root usage, and still returns
            // success.
            if (target == nullptr) {
                self.out() << unknown_topic(root, args);
                return {};
            }
        }
        self.out() << target->help();
        return {};
    };
    return cmd;
}

} // namespace quon::cli
