/*
 * Defines `sms send`, which sends one SMS to a contact through RunWriteCall. NewCmdSend binds the
 * flags to a shared SendOptions. sendRun checks those options, makes the client and hands
 * RunWriteCall a POST to the contact's send-sms path, with a body of message and template. It also
 * passes a confirmation question that --yes answers and the text to print when done.
 */
#include <ostream>

#include <fmt/format.h>

#include "cmd/sms/sms.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::sms {

namespace {

struct SendOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string contact;
    std::string message;
    std::string template_name;
    bool yes = false;
    bool json = false;
};

Status sendRun(const Context& ctx, const SendOptions& opts) {
    auto& io = *opts.io;
    if (opts.contact.empty()) return fail("--contact is required");
    // Either text alone is enough. With neither there is nothing to send, so the run stops before
    // a client is made.
    if (opts.message.empty() && opts.template_name.empty())
        return fail("provide --message or --template");
    auto client = QUON_TRY(opts.client());
    // Both may go out; the backend decides which wins.
    auto body =
        pkg::cmdutil::TextBody({{"message", opts.message}, {"template", opts.template_name}});
    return pkg::cmdutil::RunWriteCall(
        ctx, io, *client,
        {.question = fmt::format("Send SMS to contact {}?", opts.contact),
         .yes = opts.yes,
         .method = "POST",
         .path = pkg::cmdutil::IdPath("/api/v1/operator/contacts", opts.contact, "/send-sms"),
         .body = &body,
         .failure = "send sms",
         .json = opts.json,
         .done = "sms queued"});
}

} // namespace

std::unique_ptr<cli::Command> NewCmdSend(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("send", "Send a one-off SMS to a contact");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<SendOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("contact", 0, "", "contact id (required)", &opts->contact).mark_required();
    fl.string("message", 0, "", "raw SMS text", &opts->message);
    fl.string("template", 0, "", "template name to send (overrides --message)",
              &opts->template_name);
    pkg::cmdutil::YesFlag(*cmd, &opts->yes);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json);
    // The closure shares opts with the flag bindings, so it sees the values parsed for this run.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return sendRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::sms
