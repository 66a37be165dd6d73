#include "cmd/root/root.hpp"

#include <cstdlib>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "cmd/api/api.hpp"
#include "cmd/auth/auth.hpp"
#include "cmd/calls/calls.hpp"
#include "cmd/campaigns/campaigns.hpp"
#include "cmd/contacts/contacts.hpp"
#include "cmd/email/email.hpp"
#include "cmd/flow/flow.hpp"
#include "cmd/man/man.hpp"
#include "cmd/sms/sms.hpp"
#include "cmd/stats/stats.hpp"
#include "cmd/webhook/webhook.hpp"
#include "pkg/http/debug_log.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::root {

namespace {

struct GlobalFlags {
    std::string host;
    bool no_color = false;
    bool debug = false;
};

} // namespace

std::unique_ptr<cli::Command> NewCmdRoot(pkg::factory::Factory& f,
                                         const version::BuildInfo& build) {
    auto cmd = std::make_unique<cli::Command>(
        "quon <command> <subcommand> [flags]",
        "quon-cli — command line interface for the call-center backend");
    cmd->long_desc =
        "quon-cli is the official command line interface for the call-center backend.\n"
        "It uses OAuth 2.1 + PKCE: tokens are minted via your browser and stored\n"
        "in the OS keyring.";

    auto flags = std::make_shared<GlobalFlags>();
    auto& pf = cmd->persistent_flags();
    pf.string("host", 0, "", "override the API host for this command", &flags->host);
    pf.boolean("no-color", 0, false, "disable ANSI colour output", &flags->no_color);
    pf.boolean("debug", 0, false, "verbose HTTP debug logging to stderr", &flags->debug);

    cmd->persistent_pre_run = [&f, flags](const Context&, cli::Command&,
                                          const cli::Args&) -> Status {
        if (!flags->host.empty()) {
            // A configuration that cannot be loaded is reported by the
            // command that needs it, not here.
            if (auto cfg = f.Config()) (*cfg)->host = flags->host;
        }
        if (flags->no_color) f.IOStreams->color_enabled = false;
        if (flags->debug) {
            ::setenv("QUON_DEBUG", "1", 1);
            f.Debug = true;
        }
        // Every HTTP exchange of the command goes to standard error, secrets
        // redacted; QUON_DEBUG=1 from the environment asks for it as well.
        if (const char* env = std::getenv("QUON_DEBUG");
            env != nullptr && std::string_view(env) == "1")
            pkg::http::SetDebugLog(f.IOStreams->err_out);
        return {};
    };

    // Each group is made when its name is typed (or all of them, for help
    // and completion).
    const auto group = [&](std::string name, std::unique_ptr<cli::Command> (*make)(
                                                 pkg::factory::Factory&)) {
        cmd->add_lazy(std::move(name), [&f, make] { return make(f); });
    };
    group("ai-webhook", aiwebhook::NewCmdAIWebhook);
    group("auth", auth::NewCmdAuth);
    group("calls", calls::NewCmdCalls);
    group("campaigns", campaigns::NewCmdCampaigns);
    group("contacts", contacts::NewCmdContacts);
    group("email", email::NewCmdEmail);
    group("flow", flow::NewCmdFlow);
    group("sms", sms::NewCmdSMS);
    group("stats", stats::NewCmdStats);
    group("webhook", webhook::NewCmdWebhook);
    group("api", api::NewCmdAPI);
    cmd->add_lazy("version", [&f, build] { return version::NewCmdVersion(f, build); });
    cmd->add_lazy("__man", [build] { return man::NewCmdMan(build); });
    return cmd;
}

} // namespace quon::cmd::root

namespace quon::cmd::root {

int Run(pkg::factory::Factory& f, const version::BuildInfo& build, const cli::Args& args,
        const Context& ctx) {
    auto root = NewCmdRoot(f, build);
    Status st = cli::execute(*root, ctx, args, *f.IOStreams->out);
    pkg::http::SetDebugLog(nullptr); // the streams may not outlive this run
    f.IOStreams->out->flush();
    if (st) return 0;
    auto& io = *f.IOStreams;
    // The pre-run hook does not run when the command line itself is wrong;
    // --no-color must still keep the error line plain.
    if (const cli::Flag* no_color = root->find_flag("no-color"); no_color && no_color->changed)
        io.color_enabled = false;
    *io.err_out << io.red("error: ")
                << pkg::text::TerminalSafe(st.error().message(), pkg::text::LineBreaks::keep)
                << '\n';
    io.err_out->flush();
    return st.error().exit_code().value_or(1);
}

} // namespace quon::cmd::root
