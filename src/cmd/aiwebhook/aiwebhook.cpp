/*
 * Builds the `ai-webhook` command group by attaching its subcommands to one parent, and supplies
 * the body-file check that the create and update commands share.
 */
#include "cmd/aiwebhook/aiwebhook.hpp"

#include "base/files.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::aiwebhook {

std::unique_ptr<cli::Command> NewCmdAIWebhook(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "ai-webhook <command>",
        "Manage AI-webhook campaigns (separate type from `quon campaigns`)");
    cmd->add(NewCmdList(f));
    cmd->add(NewCmdView(f));
    cmd->add(NewCmdCreate(f));
    cmd->add(NewCmdUpdate(f));
    cmd->add(NewCmdDelete(f));
    cmd->add(NewCmdDuplicate(f));
    cmd->add(NewCmdContacts(f));
    cmd->add(NewCmdStats(f));
    cmd->add(NewCmdTrigger(f));
    return cmd;
}

Result<nlohmann::json> ParseJSONBody(std::string_view text, std::string_view path) {
    return wrap_error(pkg::jsonio::parse_json(text), fmt::format("parse {}", path));
}

Result<std::string> ReadJSONFile(const std::string& path) {
    auto text = QUON_TRY(read_file(path));
    // The parsed value is only a check and is dropped, so the caller gets back the file's own
    // bytes rather than a re-encoded form.
    QUON_TRY(ParseJSONBody(text, path));
    return text;
}

} // namespace quon::cmd::aiwebhook
