/*
 * Fetches one AI call flow by id and shows it, either as JSON or as a labelled summary on standard
 * output. DetailResp nests DetailData, whose optional flow and published version are filled from
 * the answer through the key table in each members(). NewCmdView fills a shared ViewOptions with
 * the streams and client maker. Its run closure stores the id argument and calls viewRun, which
 * makes the client, sends one GET to the flow's path and then prints. Text fields go through
 * TerminalSafe before printing, while timestamps are parsed and shown as relative ages.
 */
#include <ostream>

#include "cmd/flow/commands.hpp"
#include "cmd/flow/flowutil.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::flow {

namespace {

using pkg::cmdutil::HumaniseAgo;
using pkg::cmdutil::ParseTime;
using pkg::record::field;
using pkg::text::TerminalSafe;

struct DetailFlow {
    std::string id;
    std::string name;
    std::string description;
    std::string status;
    bool is_active = false;
    // Optional, so a flow with no current version prints no version line rather than "v0".
    std::optional<std::int64_t> current_version;
    std::string created_at;
    std::string updated_at;

    static constexpr auto members() {
        return std::tuple{field("id", &DetailFlow::id),
                          field("name", &DetailFlow::name),
                          field("description", &DetailFlow::description),
                          field("status", &DetailFlow::status),
                          field("is_active", &DetailFlow::is_active),
                          field("current_version", &DetailFlow::current_version),
                          field("created_at", &DetailFlow::created_at),
                          field("updated_at", &DetailFlow::updated_at)};
    }
};

struct DetailVersion {
    std::int64_t version = 0;
    std::string published_at;
    nlohmann::json definition; // the script as the backend keeps it

    static constexpr auto members() {
        return std::tuple{field("version", &DetailVersion::version),
                          field("published_at", &DetailVersion::published_at),
                          field("definition", &DetailVersion::definition)};
    }
};

// Both members are optional: with no flow the text view fails with "flow not found", while with no
// published version it only drops that section.
struct DetailData {
    std::optional<DetailFlow> flow;
    std::optional<DetailVersion> published_version;

    static constexpr auto members() {
        return std::tuple{field("flow", &DetailData::flow),
                          field("published_version", &DetailData::published_version)};
    }
};

struct DetailResp {
    DetailData data;
    bool success = false;
    std::string error;

    static constexpr auto members() {
        return std::tuple{field("data", &DetailResp::data), field("success", &DetailResp::success),
                          field("error", &DetailResp::error)};
    }
};

struct ViewOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string id;
    bool json = false;
};

// Size of the "nodes" array in a version's definition: {"nodes":[a,b,c]} gives 3. A definition
// that is not an object, has no "nodes", or holds something other than an array there gives 0,
// which hides the nodes line.
std::size_t countNodes(const nlohmann::json& definition) {
    if (!definition.is_object()) return 0;
    auto nodes = definition.find("nodes");
    return nodes != definition.end() && nodes->is_array() ? nodes->size() : 0;
}

Status viewRun(const Context& ctx, const ViewOptions& opts) {
    auto& io = *opts.io;
    auto& out = *io.out;
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(
        pkg::cmdutil::Get<DetailResp>(ctx, *client, pkg::cmdutil::IdPath(kFlowsPath, opts.id)));
    // JSON mode prints the decoded DetailResp before the flow check, so an answer without a flow
    // still succeeds here.
    if (opts.json) return pkg::cmdutil::PrintJSON(io, answer);
    if (!answer.data.flow) return fail("flow not found");

    const auto& flow = *answer.data.flow;
    out << io.bold("Flow:") << ' ' << TerminalSafe(flow.name) << '\n';
    out << "  id:           " << TerminalSafe(flow.id) << '\n';
    if (!flow.description.empty())
        out << "  description:  " << TerminalSafe(flow.description) << '\n';
    out << "  status:       " << pkg::cmdutil::ColorFlowStatus(io, TerminalSafe(flow.status))
        << '\n';
    out << "  active:       " << (flow.is_active ? "true" : "false") << '\n';
    if (flow.current_version) out << "  version:      v" << *flow.current_version << '\n';
    out << "  created:      " << HumaniseAgo(ParseTime(flow.created_at)) << '\n';
    out << "  updated:      " << HumaniseAgo(ParseTime(flow.updated_at)) << '\n';

    // The published section appears only when the answer carries a published version, and its
    // nodes line only when countNodes is above zero.
    if (const auto& published = answer.data.published_version) {
        out << '\n'
            << io.bold("Published version:") << " v" << published->version << " (published "
            << HumaniseAgo(ParseTime(published->published_at)) << ")\n";
        if (auto nodes = countNodes(published->definition); nodes > 0)
            out << "  nodes:        " << nodes << '\n';
    }
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdView(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("view <id>", "Show one AI call flow");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ViewOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    pkg::cmdutil::RawJSONFlag(*cmd, &opts->json, pkg::cmdutil::kRawJSON);
    // The closure shares ownership of opts, so the options outlive NewCmdView. The id is taken at
    // run time from the single argument that the exact(1) rule asks for.
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id = args[0];
        return viewRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::flow
