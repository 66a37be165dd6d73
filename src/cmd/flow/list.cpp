/*
 * Lists AI call flows. It makes one GET of the flows resource, unwraps the envelope, trims the
 * list to --limit on the client side, then prints the kept flows as JSON, as bare ids with
 * --quiet, or as a table. The flags fill a shared ListOptions while parsing, and the run lambda
 * reads it afterwards. --json is checked before --quiet, so --json wins when both are set.
 */
#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::flow {

namespace {

using pkg::record::field;
using pkg::text::TerminalSafe;

// One flow as the list returns it. members() pairs each JSON key with the field it fills, and
// KeptFlows reuses this type for --json.
struct FlowItem {
    std::string id;
    std::string name;
    std::string status;
    bool is_active = false;
    // Optional, so a flow without a version gets kHyphen in the VERSION column instead of "v0".
    std::optional<std::int64_t> current_version;
    std::string updated_at;
    std::string created_at;

    static constexpr auto members() {
        return std::tuple{field("id", &FlowItem::id),
                          field("name", &FlowItem::name),
                          field("status", &FlowItem::status),
                          field("is_active", &FlowItem::is_active),
                          field("current_version", &FlowItem::current_version),
                          field("updated_at", &FlowItem::updated_at),
                          field("created_at", &FlowItem::created_at)};
    }
};

// What --json prints: only the flows kept after --limit.
struct KeptFlows {
    std::vector<FlowItem> data;

    static constexpr auto members() { return std::tuple{field("data", &KeptFlows::data)}; }
};

struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    // Called only inside listRun, so the client is made when the command runs, not when it is
    // built.
    pkg::cmdutil::ClientMaker client;
    // A value of 0 or less keeps every flow.
    int limit = 0;
    bool json = false;
    bool quiet = false;
};

std::string statusCell(const pkg::iostreams::IOStreams& io, const FlowItem& flow) {
    // The suffix keeps an active flow's status uncoloured: it no longer
    // matches a known word.
    return pkg::cmdutil::ColorFlowStatus(io, TerminalSafe(flow.status) +
                                                 (flow.is_active ? " (active)" : ""));
}

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(
        pkg::cmdutil::Get<pkg::cmdutil::Envelope<std::vector<FlowItem>>>(ctx, *client, kFlowsPath));
    auto& flows = answer.data;
    // The size check stops resize from growing the list: --limit 3 over 10 flows keeps the first
    // 3, while --limit 20 leaves all 10 unchanged.
    if (opts.limit > 0 && static_cast<std::size_t>(opts.limit) < flows.size())
        flows.resize(static_cast<std::size_t>(opts.limit));

    if (opts.json) return pkg::cmdutil::PrintJSON(io, KeptFlows{std::move(flows)});
    if (opts.quiet) {
        for (const auto& flow : flows)
            *io.out << TerminalSafe(flow.id) << '\n';
        return {};
    }
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "NAME", "STATUS", "VERSION", "UPDATED"});
    for (const auto& flow : flows) {
        using pkg::cmdutil::Truncate;
        // Ids and names are made terminal-safe before Truncate, so the widths 12 and 32 apply to
        // the text that is actually shown.
        table.AddRow({Truncate(TerminalSafe(flow.id), 12), Truncate(TerminalSafe(flow.name), 32),
                      statusCell(io, flow),
                      flow.current_version ? fmt::format("v{}", *flow.current_version)
                                           : std::string(pkg::cmdutil::kHyphen),
                      pkg::cmdutil::HumaniseAgo(pkg::cmdutil::ParseTime(flow.updated_at))});
    }
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list", "List AI call flows");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::LimitFlag(*cmd, &opts->limit, "max flows to render (0 = no client-side limit)",
                            0);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    cmd->flags().boolean("quiet", 'q', false, "only print flow IDs", &opts->quiet);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
