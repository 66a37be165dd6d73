/*
 * Implements `calls sip`: it reads the SIP capture metadata of one call or saves its .pcap file.
 * NewCmdSIP builds a shared SIPOptions that the flags write into, and the run lambda fills in the
 * id and the download choice. sipRun then parses the id, makes a client and sends control either
 * to download or to showInfo. Only showInfo honours --json; the download path always prints a
 * plain "Saved" line.
 */
#include "cmd/calls/sip.hpp"

#include <ostream>

#include "cmd/calls/shared.hpp"
#include "cmd/calls/transfer.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

namespace {

// Capture metadata as the sip-dump endpoint returns it. members() drives both its decoding and the
// JSON output.
struct SIPDumpInfo {
    std::int64_t call_id = 0;
    std::string status;
    std::string file_path;
    std::int64_t file_size = 0;
    std::string file_size_human;
    std::string download_url;
    std::string created_at;
    std::string expires_at;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("call_id", &SIPDumpInfo::call_id),
                          field("status", &SIPDumpInfo::status),
                          field("file_path", &SIPDumpInfo::file_path),
                          field("file_size", &SIPDumpInfo::file_size),
                          field("file_size_human", &SIPDumpInfo::file_size_human),
                          field("download_url", &SIPDumpInfo::download_url),
                          field("created_at", &SIPDumpInfo::created_at),
                          field("expires_at", &SIPDumpInfo::expires_at)};
    }
};

// download_given and id_arg are set only in the run lambda. An empty download means the default
// file name.
struct SIPOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    std::string id_arg;
    bool download_given = false;
    std::string download; // empty: call-<id>.pcap in the current directory
    pkg::cmdutil::Output output;
};

// The Status, File and Size rows are always printed, even when empty. Created and Expires appear
// only when set. Values are made terminal-safe and labels padded to 14 columns. The sheet ends
// with the command that downloads the dump.
std::string infoSheet(const pkg::iostreams::IOStreams& io, const SIPDumpInfo& info) {
    using pkg::text::TerminalSafe;
    std::string out = fmt::format("{} {}\n", io.bold("SIP dump for call"), info.call_id);
    auto row = [&](std::string_view label, std::string_view value) {
        out += fmt::format("  {:<14} {}\n", label, TerminalSafe(value));
    };
    row("Status:", info.status);
    row("File:", info.file_path);
    row("Size:", info.file_size_human);
    if (!info.created_at.empty()) row("Created:", info.created_at);
    if (!info.expires_at.empty()) row("Expires:", info.expires_at);
    out += fmt::format("\nDownload: {}\n",
                       io.bold(fmt::format("quon calls sip {} --download", info.call_id)));
    return out;
}

Status showInfo(const Context& ctx, const SIPOptions& opts, pkg::apiclient::Client& client,
                std::int64_t id) {
    // A null data payload becomes the error "no SIP dump for call N", unless the backend sent its
    // own refusal text.
    auto info =
        QUON_TRY(GetPresent<SIPDumpInfo>(ctx, client, fmt::format("/api/v1/calls/{}/sip-dump", id),
                                         fmt::format("no SIP dump for call {}", id)));
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, *opts.io, info, opts.output.jq);
    *opts.io->out << infoSheet(*opts.io, info);
    return {};
}

Status download(const Context& ctx, const SIPOptions& opts, pkg::apiclient::Client& client,
                std::int64_t id) {
    const std::string name = fmt::format("call-{}.pcap", id);
    // With no path the file is call-<id>.pcap in the current directory. Otherwise the given path
    // and the default name both go to DownloadTarget.
    const std::string target = opts.download.empty() ? name : DownloadTarget(opts.download, name);
    auto fetched = QUON_TRY(FetchToFile(
        ctx, client, *opts.io, fmt::format("/api/v1/calls/{}/sip-dump/download", id),
        {{"Accept", "application/vnd.tcpdump.pcap, application/octet-stream"}}, target));
    // Any status other than 200 is an error carrying the status and body, for example "download:
    // HTTP 404: …".
    if (fetched.status != 200)
        return fail("download: HTTP {}: {}", fetched.status, fetched.error_body);
    *opts.io->out << fmt::format("Saved {} bytes to {}\n", fetched.bytes, target);
    return {};
}

Status sipRun(const Context& ctx, const SIPOptions& opts) {
    // The id is parsed before a client is made, so a bad id fails without creating one.
    const std::int64_t id = QUON_TRY(pkg::cmdutil::ParseID(opts.id_arg, pkg::cmdutil::kCallID));
    auto client = QUON_TRY(opts.client());
    // --download wins over the info view.
    if (opts.download_given) return download(ctx, opts, *client, id);
    return showInfo(ctx, opts, *client, id);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdSIP(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("sip <call-id>",
                                              "View or download a SIP packet trace for a call");
    cmd->long_desc = "Show metadata for the SIP capture associated with a call.\n\n"
                     "Use --download (no value) to save the .pcap to ./call-<id>.pcap, or\n"
                     "--download=<path> to choose a destination. The file is fetched as a\n"
                     "binary stream \u2014 pipe it into Wireshark, sngrep, or tshark.";
    cmd->args = cli::ArgRule::exact(1);
    // The options live in a shared_ptr held by the run lambda, so the flag pointers into it stay
    // valid as long as the command exists.
    auto opts = std::make_shared<SIPOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    DownloadFlag(*cmd, "download the .pcap; bare flag saves to ./call-<id>.pcap, or pass a path",
                 &opts->download);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command& self, const cli::Args& args) -> Status {
        // ArgRule::exact(1) guarantees that args[0] exists.
        opts->id_arg = args[0];
        opts->download_given = DownloadRequested(self, &opts->download);
        return sipRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
