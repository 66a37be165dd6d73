/*
 * Implements `contacts view <id>`: fetches one contact and prints either the raw response as JSON
 * or a labelled block of its fields. Text fields pass through TerminalSafe before printing, and
 * optional fields are skipped when blank. The free-form attributes map is re-encoded as indented
 * JSON and shifted right so it sits under its label.
 */
#include <ostream>

#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;
using cmdutil::HumaniseAgo;
using cmdutil::ParseTime;

struct ViewOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string id;
    bool json = false;
};

// The attributes as indented JSON, every line after the first indented two
// more spaces so the block sits under its label.
Result<std::string> attributesBlock(const std::map<std::string, nlohmann::json>& attributes) {
    auto text = QUON_TRY(pkg::record::Marshal(attributes, pkg::jsonio::Layout::indented));
    // The first line gets its indent here; the loop adds two spaces after every newline, so "X\nY"
    // becomes "  X\n  Y".
    std::string out = "  ";
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += "  ";
    }
    return out;
}

Status viewRun(const Context& ctx, const ViewOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto resp = QUON_TRY(cmdutil::Get<detailResp<contactDetail>>(
        ctx, *client, cmdutil::IdPath("/api/v1/contacts", opts.id)));
    // JSON mode returns before the not-found check, so an empty response still prints as JSON.
    if (opts.json) return cmdutil::PrintJSON(io, resp);
    if (!resp.data) return fail("contact not found");

    const auto& c = *resp.data;
    using pkg::text::TerminalSafe;
    auto& out = *io.out;
    // Prints a labelled row only when the value is non-empty; id, database, phone, valid and the
    // two times are printed every time.
    auto line = [&](std::string_view label, const std::string& value) {
        if (!value.empty()) out << label << TerminalSafe(value) << '\n';
    };
    out << io.bold("Contact:") << ' ' << TerminalSafe(FormatID(c.id)) << '\n';
    out << "  database:    " << TerminalSafe(FormatID(c.database_id)) << '\n';
    out << "  phone:       " << TerminalSafe(cmdutil::FormatPhone(c.phone, cmdutil::kHyphen))
        << '\n';
    line("  name:        ", c.name);
    line("  country:     ", c.country_code);
    line("  operator:    ", c.operator_);
    line("  timezone:    ", c.timezone);
    out << "  valid:       " << (c.is_valid ? "true" : "false") << '\n';
    out << "  created:     " << HumaniseAgo(ParseTime(c.created_at)) << '\n';
    out << "  updated:     " << HumaniseAgo(ParseTime(c.updated_at)) << '\n';
    // The block is shown only for a present, non-empty map. LineBreaks::keep is passed so the
    // newlines added by attributesBlock survive TerminalSafe.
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
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmdutil::RawJSONFlag(*cmd, &opts->json, cmdutil::kRawJSON);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return viewRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
