/*
 * Implements `calls view <call-id>`. The run parses the id, fetches /api/v1/calls/<id> and prints
 * the result either as JSON, optionally filtered through jq, or as a labelled sheet. detailSheet
 * builds that sheet from row lines and adds optional rows only when their field holds something.
 * NewCmdView stores the argument in a shared ViewOptions and then calls viewRun.
 */
#include "cmd/calls/view.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

namespace {

struct ViewOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string id_arg;
    pkg::cmdutil::Output output;
};

// The label is padded to 18 columns after a two-space indent, so values line up. A longer label
// just pushes its value to the right.
void row(std::string& out, std::string_view label, std::string_view value) {
    out += fmt::format("  {:<18} {}\n", label, value);
}

// The labelled sheet of one call; optional rows only when they hold something.
std::string detailSheet(const pkg::iostreams::IOStreams& io, const Call& c) {
    using pkg::text::TerminalSafe;
    std::string out = fmt::format("{} {}\n", io.bold("Call:"), c.id);
    row(out, "Phone:", PhoneCell(c));
    row(out, "Status:", StatusColored(io, c.status));
    row(out, "Campaign:", CampaignTag(c.campaign_id));
    row(out, "Contact:", std::to_string(c.contact_id));
    row(out, "Attempt:", std::to_string(c.attempt_number));
    row(out, "Started:", FormatStartedAt(c.start_time));
    // Started is always printed, but Answered and Ended only when their timestamps are set.
    if (c.answer_time) row(out, "Answered:", FormatStartedAt(c.answer_time));
    if (c.end_time) row(out, "Ended:", FormatStartedAt(c.end_time));
    row(out, "Duration:", pkg::cmdutil::DurationShort(c.duration));
    // Ringing and Cost are left out at zero or below. Cost shows four decimals, so 0.0125 prints
    // as $0.0125.
    if (c.ringing_duration > 0) row(out, "Ringing:", fmt::format("{}s", c.ringing_duration));
    if (c.cost > 0) row(out, "Cost:", fmt::format("${:.4f}", c.cost));
    // This row appears only for a non-empty cause. When the descriptive text is present it follows
    // an em dash, as in "cause — text", and both parts pass through TerminalSafe.
    if (c.hangup_cause && !c.hangup_cause->empty()) {
        std::string hangup = TerminalSafe(*c.hangup_cause);
        if (!c.hangup_cause_text.empty()) hangup += " \u2014 " + TerminalSafe(c.hangup_cause_text);
        row(out, "Hangup:", hangup);
    }
    if (c.is_robot_detected) row(out, "Robot detected:", io.yellow("yes"));
    if (c.recording_path && !c.recording_path->empty())
        row(out, "Recording:", io.green("available"));
    if (!c.transcription_status.empty())
        row(out,
            "Transcript:", pkg::cmdutil::ColorStatus(io, TerminalSafe(c.transcription_status)));
    if (!c.sip_dump_status.empty())
        row(out, "SIP dump:", pkg::cmdutil::ColorStatus(io, TerminalSafe(c.sip_dump_status)));
    if (c.flow_id && !c.flow_id->empty()) row(out, "AI flow:", TerminalSafe(*c.flow_id));
    // The Valor ID row is printed whenever the value is present, zero included.
    if (c.valor_id) row(out, "Valor ID:", std::to_string(*c.valor_id));
    return out;
}

Status viewRun(const Context& ctx, const ViewOptions& opts) {
    auto& io = *opts.io;
    // The id is validated before a client is made, so a bad argument fails without credentials or
    // a request.
    const std::int64_t id = QUON_TRY(pkg::cmdutil::ParseID(opts.id_arg, pkg::cmdutil::kCallID));
    auto client = QUON_TRY(opts.client());
    // GetPresent receives the message for an absent call, so such a call reads "call 42 not
    // found".
    auto call = QUON_TRY(GetPresent<Call>(ctx, *client, fmt::format("/api/v1/calls/{}", id),
                                          fmt::format("call {} not found", id)));
    // JSON output skips the sheet entirely.
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, call, opts.output.jq);
    *io.out << detailSheet(io, call);
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("view <call-id>", "Show detailed information about a call");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ViewOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // args[0] exists because ArgRule::exact(1) requires exactly one argument.
        opts->id_arg = args[0];
        return viewRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
