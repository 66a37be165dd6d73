/*
 * Implements `email templates create`: requires a name and a subject, then gathers them with
 * optional HTML and plain-text bodies into a text body. That body is POSTed to the templates
 * endpoint via RunWriteCall. Flags write into a shared CreateOptions captured by the run lambda,
 * and the client is made only once the checks pass.
 */
#include <fmt/format.h>

#include <ostream>

#include "cmd/email/templates/templates.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"

namespace quon::cmd::email::templates {

namespace {

struct CreateOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string name;
    std::string subject;
    std::string html;
    std::string text;
    bool json = false;
};

Status createRun(const Context& ctx, const CreateOptions& opts) {
    auto& io = *opts.io;
    // Repeats the mark_required rule in code, so empty strings for either flag also fail before a
    // client exists.
    if (opts.name.empty() || opts.subject.empty()) return fail("--name and --subject are required");
    auto client = QUON_TRY(opts.client());
    // The HTML and text bodies are optional; a template can be created with only a name and a
    // subject.
    auto body = pkg::cmdutil::TextBody({{"name", opts.name},
                                        {"subject", opts.subject},
                                        {"body_html", opts.html},
                                        {"body_text", opts.text}});
    // kTemplatesPath is a string_view, so it is converted explicitly to std::string for the path
    // field.
    return pkg::cmdutil::RunWriteCall(ctx, io, *client,
                                      {.method = "POST",
                                       .path = std::string(kTemplatesPath),
                                       .body = &body,
                                       .failure = "create",
                                       .json = opts.json,
                                       .done = "template created"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdCreate(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("create", "Create an email template");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<CreateOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("name", 0, "", "template name (required)", &opts->name).mark_required();
    fl.string("subject", 0, "", "email subject (required)", &opts->subject).mark_required();
    fl.string("html", 0, "", "HTML body", &opts->html);
    fl.string("text", 0, "", "plain-text body", &opts->text);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return createRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::email::templates
