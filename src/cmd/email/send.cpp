/*
 * Implements `email send`: checks that a contact and some content source are given, then packs the
 * template id, subject and bodies into a text body. It POSTs that body to the contact's send-email
 * endpoint through RunWriteCall, passing a confirmation question and the --yes setting. Flags fill
 * a shared SendOptions, which the run lambda keeps alive.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/email/email.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::email {

namespace {

struct SendOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string contact;
    std::string template_id;
    std::string subject;
    std::string html;
    std::string text;
    bool yes = false;
    bool json = false;
};

Status sendRun(const Context& ctx, const SendOptions& opts) {
    auto& io = *opts.io;
    // Checked here as well as through mark_required, so a run with an empty contact value still
    // fails before any client is made.
    if (opts.contact.empty()) return fail("--contact is required");
    // A subject alone is not enough: at least one of template, HTML or plain text must be set, and
    // they may be combined.
    if (opts.template_id.empty() && opts.html.empty() && opts.text.empty())
        return fail("provide --template, --html, or --text");
    auto client = QUON_TRY(opts.client());
    auto body = pkg::cmdutil::TextBody({{"template_id", opts.template_id},
                                        {"subject", opts.subject},
                                        {"body_html", opts.html},
                                        {"body_text", opts.text}});
    // The question text is built from the raw contact value, and .yes carries --yes alongside it.
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.question = fmt::format("Send email to contact {}?", opts.contact),
         .yes = opts.yes,
         .method = "POST",
         .path = pkg::cmdutil::IdPath("/api/v1/operator/contacts", opts.contact, "/send-email"),
         .body = &body,
         .failure = "send email",
         .json = opts.json,
         .done = "email queued"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdSend(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("send", "Send a one-off email to a contact");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<SendOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("contact", 0, "", "contact id (required)", &opts->contact).mark_required();
    fl.string("template", 0, "", "template id (or use --html / --text)", &opts->template_id);
    fl.string("subject", 0, "", "email subject (overrides template subject)", &opts->subject);
    fl.string("html", 0, "", "raw HTML body", &opts->html);
    fl.string("text", 0, "", "raw plain-text body", &opts->text);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return sendRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::email
