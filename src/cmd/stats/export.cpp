/*
 * Exports one campaign's analytics, fetched as raw JSON, either to standard output through
 * MaybeJSON or to the file given by --out. For a file, the answer is encoded indented and written
 * through writeExport. The byte count is then reported on standard error, so standard output stays
 * empty.
 */
#include <ostream>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "cmd/stats/stats.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::stats {

namespace {

struct ExportOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    pkg::cmdutil::ClientMaker client;
    std::string out;
    pkg::cmdutil::Output output;
};

// The export appears at `path` whole or not at all; an earlier file there
// stays as it was when anything fails.
Status writeExport(const std::string& path, std::string_view text) {
    auto file = QUON_TRY(AtomicFile::Create(path, 0644));
    QUON_TRY(file.Write(text));
    return file.Commit();
}

Status exportRun(const Context& ctx, const ExportOptions& opts, std::string_view arg) {
    auto& io = *opts.io;
    // Uses the terse campaign-id error, as the sms history paths do.
    auto id = QUON_TRY(pkg::cmdutil::ParseID(arg, pkg::cmdutil::kTerseCampaignID));
    auto client = QUON_TRY(opts.client());
    auto answer = QUON_TRY(
        wrap_error(pkg::cmdutil::Get<nlohmann::json>(
                       ctx, *client, fmt::format("/api/v1/analytics/campaigns/{}/export", id)),
                   "export"));
    // With no --out, the --jq flag applies; once a file is written it is not used.
    if (opts.out.empty()) return pkg::cmdutil::MaybeJSON(ctx, io, answer, opts.output.jq);

    // Encoded once, so the byte count reported below matches what the file receives.
    auto text = QUON_TRY(pkg::jsonio::encode(answer, pkg::jsonio::Layout::indented));
    // A failed write is reported as "write PATH: ..." and leaves any earlier file at PATH as it
    // was.
    QUON_TRY(wrap_error(writeExport(opts.out, text), fmt::format("write {}", opts.out)));
    *io.err_out << pkg::cmdutil::CheckMark(io) << " wrote " << text.size() << " bytes to "
                << opts.out << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("export <campaign_id>",
                                              "Export campaign analytics (stdout or --out PATH)");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ExportOptions>();
    opts->io = f.IOStreams;
    opts->client = pkg::cmdutil::ClientFrom(f);
    cmd->flags().string("out", 0, "", "write export to PATH (default: stdout)", &opts->out);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        return exportRun(ctx, *opts, args[0]);
    };
    return cmd;
}

} // namespace quon::cmd::stats
