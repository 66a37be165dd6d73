#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/cmdutil/ids.hpp"

namespace quon::cmd::contacts {

namespace {

struct ViewOptions {
    pkg::factory::Factory* factory = nullptr;
    std::string id;
    bool json = false;
};

// The attributes as indented JSON, every line after the first indented two
// more spaces so the block sits under its label.
Result<std::string> attributesBlock(const std::map<std::string, nlohmann::json>& attributes) {
    auto text = QUON_TRY(pkg::record::Marshal(attributes, pkg::jsonio::Layout::indented));
    std::string out = "  ";
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += "  ";
    }
    return out;
}

Status viewRun(const Context& ctx, const ViewOptions& opts) {
    auto& io = *opts.factory->IOStreams;
    auto client = QUON_TRY(opts.factory->Client());
    auto resp =
        QUON_TRY(GetRecord<detailResp<contactDetail>>(ctx, *client, pkg::cmdutil::IdPath("/api/v1/contacts", opts.id)));
    if (opts.json) return pkg::cmdutil::PrintJSON(io, resp);
    if (!resp.data) return fail("contact not found");

    const auto& c = *resp.data;
    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    auto line = [&](std::string_view label, const std::string& value) {
        if (!value.empty()) out << label << TerminalSafe(value) << '\n';
    };
    out << io.bold("Contact:") << ' ' << TerminalSafe(FormatID(c.id)) << '\n';
    out << "  database:    " << TerminalSafe(FormatID(c.database_id)) << '\n';
    out << "  phone:       " << TerminalSafe(FormatPhone(c.phone)) << '\n';
    line("  name:        ", c.name);
    line("  country:     ", c.country_code);
    line("  operator:    ", c.operator_);
    line("  timezone:    ", c.timezone);
    out << "  valid:       " << (c.is_valid ? "true" : "false") << '\n';
    out << "  created:     " << Humanise(ParseTime(c.created_at)) << '\n';
    out << "  updated:     " << Humanise(ParseTime(c.updated_at)) << '\n';
    if (c.attributes && !c.attributes->empty())
        out << "  attributes:\n"
            << TerminalSafe(QUON_TRY(attributesBlock(*c.attributes)), pkg::text::LineBreaks::keep)
            << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("view <id>", "Show one contact");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ViewOptions>();
    opts->factory = &f;
    cmd->flags().boolean("json", 0, false, "emit raw JSON", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return viewRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
