/*
 * Implements `calls recording <call-id>`. After parsing the id it runs one of three modes: play
 * when --play is set, download when the download flag was given, and otherwise an info table. Info
 * fetches the recording metadata, probes the sizes of the mixed, caller and callee streams, and
 * looks up the transcription status. Download streams the mixed audio into a file. Play streams it
 * into a private temporary file, which is removed when play returns, and then runs the first audio
 * player found.
 */
#include "cmd/calls/recording.hpp"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <unistd.h>

#include "base/files.hpp"
#include "cmd/calls/transfer.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

namespace {

// Decoded from /api/v1/recordings/calls/<id> through the field list in members(); showInfo copies
// the three paths into its JSON output.
struct RecordingMeta {
    std::int64_t call_id = 0;
    std::string recording_path;
    std::string recording_path_in;
    std::string recording_path_out;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("call_id", &RecordingMeta::call_id),
                          field("recording_path", &RecordingMeta::recording_path),
                          field("recording_path_in", &RecordingMeta::recording_path_in),
                          field("recording_path_out", &RecordingMeta::recording_path_out)};
    }
};

// streamPath(42) gives ".../calls/42/stream", and streamPath(42, "/in") gives
// ".../calls/42/stream/in".
std::string streamPath(std::int64_t id, std::string_view leg = {}) {
    return fmt::format("/api/v1/recordings/calls/{}/stream{}", id, leg);
}

std::string trimmed(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // Trims both ends: "  not found\n" becomes "not found", and an all-whitespace string becomes
    // "".
    return std::string(s.substr(first, s.find_last_not_of(space) - first + 1));
}

Status audioError(const Fetched& fetched) {
    // A 404 with body "not found\n" becomes "HTTP 404: not found".
    return fail("HTTP {}: {}", fetched.status, trimmed(fetched.error_body));
}

Status showInfo(const Context& ctx, const RecordingOptions& opts, pkg::apiclient::Client& client,
                std::int64_t id) {
    auto& io = *opts.io;
    auto meta = QUON_TRY(pkg::cmdutil::Get<RecordingMeta>(
        ctx, client, fmt::format("/api/v1/recordings/calls/{}", id)));
    // Any size below 1 is shown as a red cross and an em dash, and the play and download hints are
    // then left out.
    const std::int64_t mixed = ProbeSize(ctx, client, streamPath(id));
    const std::int64_t in = ProbeSize(ctx, client, streamPath(id, "/in"));
    const std::int64_t out = ProbeSize(ctx, client, streamPath(id, "/out"));
    std::string status(pkg::cmdutil::kEmDash);
    // A failed transcription lookup, or an empty status, leaves the em dash in place and does not
    // fail the command.
    if (auto t = pkg::cmdutil::Get<TranscriptionResp>(ctx, client, TranscriptionPath(id));
        t && !t->status.empty())
        status = t->status;

    if (opts.output.JSON()) {
        // JSON reports the raw byte counts rather than the humanBytes strings, and the status may
        // be the em dash.
        nlohmann::json info = {{"call_id", id},
                               {"recording_path", meta.recording_path},
                               {"recording_path_in", meta.recording_path_in},
                               {"recording_path_out", meta.recording_path_out},
                               {"mixed_size_bytes", mixed},
                               {"in_size_bytes", in},
                               {"out_size_bytes", out},
                               {"transcription_status", status}};
        return pkg::cmdutil::MaybeJSON(ctx, io, info, opts.output.jq);
    }

    auto mark = [&](bool ok) { return ok ? pkg::cmdutil::CheckMark(io) : io.red("\u2717"); };
    // Labels are padded to 15 columns so the marks line up: "Call:" is followed by 10 spaces.
    std::string text = fmt::format("{:<15} {}\n", "Call:", id);
    text += fmt::format("{:<15} {}  {:<12} quon calls recording {} --download\n",
                        "Mixed:", mark(mixed >= 1), humanBytes(mixed), id);
    text += fmt::format("{:<15} {}  {}\n", "Caller (in):", mark(in >= 1), humanBytes(in));
    text += fmt::format("{:<15} {}  {}\n", "Callee (out):", mark(out >= 1), humanBytes(out));
    // The transcript counts as available only when its status is "completed" or "ready"; the
    // status text comes from the server and is made terminal-safe before it is printed.
    text += fmt::format("{:<15} {} {}\n",
                        "Transcript:", mark(status == "completed" || status == "ready"),
                        pkg::text::TerminalSafe(status));
    if (mixed > 0) {
        text += fmt::format("\nPlay:    {}\n",
                            io.bold(fmt::format("quon calls recording {} --play", id)));
        text += fmt::format("Download: {}\n",
                            io.bold(fmt::format("quon calls recording {} --download", id)));
    }
    *io.out << text;
    return {};
}

Status download(const Context& ctx, const RecordingOptions& opts, pkg::apiclient::Client& client,
                std::int64_t id) {
    // The default file is "<id>.mp3" in the current directory, for example "42.mp3"; a given
    // --download path is combined with that name by DownloadTarget.
    const std::string name = fmt::format("{}.mp3", id);
    const std::string target = opts.download.empty() ? name : DownloadTarget(opts.download, name);
    auto fetched = QUON_TRY(FetchToFile(ctx, client, *opts.io, streamPath(id), {}, target));
    // A non-200 answer is turned into an error that carries the trimmed error body.
    if (fetched.status != 200) return audioError(fetched);
    *opts.io->out << fmt::format("Saved {} to {}\n", humanBytes(fetched.bytes), target);
    return {};
}

// The audio handed to a player: a private temporary file, removed whatever
// ends the play (a failed transfer, the player's exit, Ctrl-C).
class PlayFile {
  public:
    static Result<PlayFile> Create(std::int64_t id) {
        std::error_code ec;
        auto dir = std::filesystem::temp_directory_path(ec);
        // If the system temp directory cannot be determined, /tmp is used.
        if (ec) dir = "/tmp";
        PlayFile f;
        // mkstemps replaces the six X's with unique characters, and the suffix length of 4 keeps
        // ".mp3" on the end, as in "quon-call-42-XXXXXX.mp3".
        f.path_ = (dir / fmt::format("quon-call-{}-XXXXXX.mp3", id)).string();
        // mkstemps creates the file exclusively with mode 0600.
        f.fd_ = ::mkstemps(f.path_.data(), 4);
        if (f.fd_ < 0) return fail("create temp file: {}", errno_text(errno));
        return f;
    }
    // The source's descriptor is set to -1 so that only the new object closes it; move assignment
    // is deleted, so move construction is the only way a PlayFile leaves Create.
    PlayFile(PlayFile&& o) noexcept : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}
    PlayFile& operator=(PlayFile&&) = delete;
    // Runs on every exit from play, closing the descriptor if it is still open and unlinking the
    // file.
    ~PlayFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    Status Write(std::string_view chunk) { return write_all(fd_, chunk, path_); }
    Status Close() {
        // The descriptor is swapped out first so the destructor will not close it a second time; a
        // close error is reported as a write failure on the path.
        if (::close(std::exchange(fd_, -1)) != 0)
            return fail("write {}: {}", path_, errno_text(errno));
        return {};
    }
    const std::string& path() const { return path_; }

  private:
    // Private, so Create is the only way to make a PlayFile with a real file behind it.
    PlayFile() = default;
    std::string path_;
    int fd_ = -1;
};

Status play(const Context& ctx, const RecordingOptions& opts, pkg::apiclient::Client& client,
            std::int64_t id) {
    auto& io = *opts.io;
    // The player is looked up before the temp file is created or anything is downloaded, so a
    // missing player costs no transfer.
    auto player = FindPlayer(*opts.lookup);
    if (!player) {
        *io.err_out << "No audio player found. Install mpv/ffplay or use --download.\n";
        return fail("no supported audio player on PATH");
    }
    auto file = QUON_TRY(PlayFile::Create(id));
    auto fetched = QUON_TRY(Fetch(ctx, client, io, streamPath(id), {},
                                  [&](std::string_view chunk) { return file.Write(chunk); }));
    // The file is closed before the status check, so its data is complete before the player opens
    // it.
    QUON_TRY(file.Close());
    if (fetched.status != 200) return audioError(fetched);
    // A 200 answer with no bytes is still rejected.
    if (fetched.bytes == 0) return fail("recording is empty");
    *io.out << fmt::format("Playing via {} ({})\u2026\n", *player, humanBytes(fetched.bytes));
    // Flushed so the message appears before the player's output.
    io.out->flush();
    // file stays in scope until Run returns, so the audio is deleted only after the player exits
    // or is cancelled.
    return opts.runner->Run(ctx, *player, file.path());
}

} // namespace

std::string humanBytes(std::int64_t n) {
    // Zero or negative sizes show as an em dash; only positive values are formatted with
    // FormatBytes.
    if (n <= 0) return std::string(pkg::cmdutil::kEmDash);
    return pkg::cmdutil::FormatBytes(n);
}

Status recordingRun(const Context& ctx, const RecordingOptions& opts) {
    // The id is parsed first, so a malformed id fails before any client is created.
    const std::int64_t id = QUON_TRY(pkg::cmdutil::ParseID(opts.id_arg, pkg::cmdutil::kCallID));
    auto client = QUON_TRY(opts.client());
    // --play takes precedence over --download, and info is shown only when neither is requested.
    if (opts.play) return play(ctx, opts, *client, id);
    if (opts.download_given) return download(ctx, opts, *client, id);
    return showInfo(ctx, opts, *client, id);
}

std::unique_ptr<cli::Command> NewCmdRecording(pkg::factory::Factory& f) {
    // Function-local statics, so the pointers stored in opts stay valid for the life of the
    // program.
    static const PathLookup kLookup;
    static const ProcessPlayerRunner kRunner;

    auto cmd = std::make_unique<cli::Command>("recording <call-id>",
                                              "Inspect, download, or play back a call recording");
    cmd->long_desc = "By default prints a small table of available recording streams\n"
                     "(mixed / caller / callee) plus their sizes. With --download saves the\n"
                     "mixed audio file to disk; with --play streams it through the first\n"
                     "audio player found on PATH (mpv, ffplay, afplay, vlc, paplay, aplay).";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<RecordingOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    opts->lookup = &kLookup;
    opts->runner = &kRunner;
    auto& fl = cmd->flags();
    fl.boolean("info", 0, false, "print recording metadata (default behaviour)", &opts->info);
    DownloadFlag(*cmd, "download the mixed audio; bare flag saves to ./<id>.mp3, or pass a path",
                 &opts->download);
    fl.boolean("play", 0, false, "stream the audio through a local player (mpv/ffplay/afplay/...)",
               &opts->play);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command& self, const cli::Args& args) -> Status {
        // ArgRule::exact(1) guarantees args[0] exists; DownloadRequested reports whether the
        // download flag appeared and may fill opts->download.
        opts->id_arg = args[0];
        opts->download_given = DownloadRequested(self, &opts->download);
        return recordingRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
