/*
 * Implements `email templates update <id>`: only the flags actually given change the template.
 * Name, subject and both bodies are gathered into a text body. An empty body stops the run before
 * a client is made; otherwise a PUT goes to the template's path through RunWriteCall.
 */
#include <fmt/format.h>

#include <ostream>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::email::templates {

namespace {

struct UpdateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    std::string name;
    std::string subject;
    std::string html;
    std::string text;
    bool json = false;
};

Status updateRun(const Context& ctx, const UpdateOptions& opts) {
    auto& io = *opts.io;
    // All four pairs are passed even when unset; with no flags at all, every value is an empty
    // string.
    auto body = pkg::cmdutil::TextBody({{"name", opts.name},
                                        {"subject", opts.subject},
                                        {"body_html", opts.html},
                                        {"body_text", opts.text}});
    // Checked before the client is built, so a run with no flags never builds a client.
    if (body.empty()) return fail("nothing to update");
    auto client = QUON_TRY(opts.client());
    // The raw id argument is used for both the path and the done message.
    return pkg::cmdutil::RunWriteCall(ctx, io, *client,
                                      {.method = "PUT",
                                       .path = pkg::cmdutil::IdPath(kTemplatesPath, opts.id),
                                       .body = &body,
                                       .failure = "update",
                                       .json = opts.json,
                                       .done = fmt::format("template {} updated", opts.id)});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdUpdate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "update <id>", "Update an email template (only flags you pass change)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<UpdateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("name", 0, "", "new name", &opts->name);
    fl.string("subject", 0, "", "new subject", &opts->subject);
    fl.string("html", 0, "", "new HTML body", &opts->html);
    fl.string("text", 0, "", "new plain-text body", &opts->text);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // args[0] exists because ArgRule::exact(1) is set above.
        opts->id = args[0];
        return updateRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::email::templates
