#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/tableprinter/tableprinter.hpp"

namespace quon::cmd::flow {

namespace {

using pkg::record::field;

struct FlowItem {
    std::string id;
    std::string name;
    std::string status;
    bool is_active = false;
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

struct ListResp {
    std::vector<FlowItem> data;
    bool success = false;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &ListResp::data), field("success", &ListResp::success),
                          field("error", &ListResp::error)};
    }
};

// What --json prints: only the flows kept after --limit.
struct KeptFlows {
    std::vector<FlowItem> data;

    static constexpr auto members() { return std::tuple{field("data", &KeptFlows::data)}; }
};

struct ListOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    int limit = 0;
    bool json = false;
    bool quiet = false;
};

std::string statusCell(const pkg::iostreams::IOStreams& io, const FlowItem& flow) {
    // The suffix keeps an active flow's status uncoloured: it no longer
    // matches a known word.
    return ColourStatus(io, Safe(flow.status) + (flow.is_active ? " (active)" : ""));
}

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(Call<ListResp>(ctx, *client, "GET", "/api/v1/ai-call-flows"));
    auto& flows = answer.data;
    if (opts.limit > 0 && static_cast<std::size_t>(opts.limit) < flows.size())
        flows.resize(static_cast<std::size_t>(opts.limit));

    if (opts.json) return PrintJSON(*io.out, KeptFlows{std::move(flows)});
    if (opts.quiet) {
        for (const auto& flow : flows)
            *io.out << Safe(flow.id) << '\n';
        return {};
    }
    auto table = pkg::tableprinter::New(*io.out);
    table.Headers({"ID", "NAME", "STATUS", "VERSION", "UPDATED"});
    for (const auto& flow : flows) {
        table.AddRow({Truncate(Safe(flow.id), 12), Truncate(Safe(flow.name), 32),
                      statusCell(io, flow),
                      flow.current_version ? fmt::format("v{}", *flow.current_version) : "-",
                      Humanise(ParseTime(flow.updated_at))});
    }
    return table.Render();
}

} // namespace

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("list", "List AI call flows");
    cmd->args = cli::ArgRule::none();
    auto opts = std::make_shared<ListOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    auto& fl = cmd->flags();
    fl.integer("limit", 0, 0, "max flows to render (0 = no client-side limit)", &opts->limit);
    fl.boolean("json", 0, false, "emit raw JSON", &opts->json);
    fl.boolean("quiet", 'q', false, "only print flow IDs", &opts->quiet);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
