#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"

// The commands every tree gets from execute: help, the hidden completion
// command and the hidden __complete helper its scripts call.
namespace quon::cli {

std::unique_ptr<Command> new_help_command(const Command& root);
std::unique_ptr<Command> new_completion_command(const Command& root);
std::unique_ptr<Command> new_complete_helper();

// Candidates for the last of `words` (the words typed after the program
// name, the last one possibly empty): "name\tshort" for subcommands,
// "--flag\tusage" when it starts with "-".
std::vector<std::string> completions(Command& root, const Args& words);

} // namespace quon::cli
