/*
 * Implements `calls transcription`: it fetches a call's transcript, optionally queues a fresh one
 * first, and prints the text as speaker turns. transcriptionRun parses the id and makes a client.
 * With --retrigger it POSTs to TranscriptionPath and polls until a final status, then it always
 * fetches the transcript again to display it. parseTranscript splits the single transcript text
 * into turns at lines that begin with a known speaker marker, and renderTranscript labels and
 * numbers them.
 */
#include "cmd/calls/transcription.hpp"

#include <array>
#include <optional>
#include <ostream>

#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

namespace {

// A line prefix and the speaker it stands for, "agent" or "caller".
struct Marker {
    std::string_view prefix;
    std::string_view speaker;
};

// Tried in this order; the first that begins a line wins, so the emoji
// forms come before their plain tails.
constexpr std::array<Marker, 7> kMarkers{{
    {"\U0001F916 AI Agent:", "agent"},
    {"AI Agent:", "agent"},
    {"AI:", "agent"},
    {"Agent:", "agent"},
    {"\U0001F464 User:", "caller"},
    {"User:", "caller"},
    {"Caller:", "caller"},
}};

// A string of only whitespace comes back empty.
std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// An ASCII case-insensitive comparison, byte by byte. Strings of different lengths are never
// equal.
bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const Marker* markerOf(std::string_view line) {
    // The first match in kMarkers order wins, so a line starting with "AI Agent:" is never taken
    // for "AI:".
    for (const auto& m : kMarkers)
        if (line.starts_with(m.prefix)) return &m;
    return nullptr;
}

// The labels are padded to six columns ("agent " carries a trailing space) so the turn texts line
// up. Any other speaker shows as system.
std::string speakerLabel(const pkg::iostreams::IOStreams& io, std::string_view speaker) {
    if (speaker == "agent") return io.green("agent ");
    if (speaker == "caller") return io.cyan("caller");
    return io.yellow("system");
}

std::string renderTranscript(const pkg::iostreams::IOStreams& io, const TranscriptionResp& t) {
    using pkg::text::AppendTerminalSafe;
    std::string out = fmt::format("{} {}   {} ", io.bold("Call:"), t.call_id, io.bold("Status:"));
    AppendTerminalSafe(out, t.status);
    out += '\n';
    if (t.transcription.empty()) {
        // With no transcript text, a "processing" or "pending" status (any case) gets the
        // try-again hint; every other status gets "No transcript available."
        const bool pending = equalFold(t.status, "processing") || equalFold(t.status, "pending");
        out += io.yellow(pending ? "Transcription is still processing \u2014 try again shortly."
                                 : "No transcript available.");
        out += '\n';
        return out;
    }
    out += '\n';
    const auto turns = parseTranscript(t.transcription);
    for (std::size_t i = 0; i < turns.size(); ++i) {
        out +=
            fmt::format("[{:02}:{:02}] {} > ", i / 60, i % 60, speakerLabel(io, turns[i].speaker));
        AppendTerminalSafe(out, turns[i].text, pkg::text::LineBreaks::keep);
        out += '\n';
    }
    return out;
}

Result<TranscriptionResp> fetchTranscript(const Context& ctx, pkg::apiclient::Client& client,
                                          std::int64_t id) {
    return pkg::cmdutil::Get<TranscriptionResp>(ctx, client, TranscriptionPath(id));
}

// Queues a fresh transcription, then polls until it is done, failed, or the
// wait is over.
Status retrigger(const Context& ctx, const TranscriptionOptions& opts,
                 pkg::apiclient::Client& client, std::int64_t id) {
    // The POST sends an empty JSON object as its body and ignores the response body.
    const nlohmann::json empty = nlohmann::json::object();
    QUON_TRY(wrap_error(client.DoJSON(ctx, "POST", TranscriptionPath(id), &empty, nullptr),
                        "trigger transcription"));
    *opts.io->err_out << fmt::format("Transcription queued for call {}. Polling\u2026\n", id);
    opts.io->err_out->flush();

    // A --wait of zero or less falls back to 60 seconds.
    const auto wait = std::chrono::seconds(opts.wait_seconds > 0 ? opts.wait_seconds : 60);
    const auto deadline = Context::Clock::now() + wait;
    while (true) {
        // The deadline is checked before each sleep. A fetch that follows the sleep still runs, so
        // the last poll can come up to one poll_interval after the deadline.
        if (Context::Clock::now() > deadline)
            return fail("timed out waiting for transcription to complete");
        // A sleep cut short by the context returns the context's error.
        if (!ctx.sleep_for(opts.poll_interval)) return fail(*ctx.err());
        auto t = QUON_TRY(fetchTranscript(ctx, client, id));
        // "completed" or "ready" ends the wait and "failed" or "error" fails it; any other status
        // keeps polling.
        if (equalFold(t.status, "completed") || equalFold(t.status, "ready")) return {};
        if (equalFold(t.status, "failed") || equalFold(t.status, "error"))
            return fail("transcription failed (status={})", t.status);
    }
}

} // namespace

std::vector<Turn> parseTranscript(std::string_view transcript) {
    const std::string_view text = trim(transcript);
    if (text.empty()) return {};
    bool marked = false;
    for (const auto& m : kMarkers)
        marked = marked || text.find(m.prefix) != std::string_view::npos;
    // Markers are sought anywhere in the text, but turns only split at line starts. Text without
    // any marker becomes one "system" turn.
    if (!marked) return {Turn{"system", std::string(text)}};

    std::vector<Turn> turns;
    std::optional<Turn> current;
    auto finish = [&] {
        if (!current) return;
        std::string done(trim(current->text));
        // Turns whose trimmed text is empty are dropped, such as a line holding only "Agent:".
        if (!done.empty()) turns.push_back({std::move(current->speaker), std::move(done)});
        current.reset();
    };
    std::size_t start = 0;
    // The `<=` lets the last line without a trailing newline be read. After it, start becomes
    // size+1 and the loop ends.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (const Marker* m = markerOf(line)) {
            finish();
            current =
                Turn{std::string(m->speaker), std::string(trim(line.substr(m->prefix.size())))};
            continue;
        }
        // Lines before the first marker gather into a system turn.
        if (!current) current = Turn{"system", ""};
        // Continuation lines are joined to the turn with single spaces, and blank ones are skipped
        // once the turn has text.
        if (current->text.empty())
            current->text = line;
        else if (!line.empty())
            current->text += " " + std::string(line);
    }
    finish();
    return turns;
}

Status transcriptionRun(const Context& ctx, const TranscriptionOptions& opts) {
    auto& io = *opts.io;
    const std::int64_t id = QUON_TRY(pkg::cmdutil::ParseID(opts.id_arg, pkg::cmdutil::kCallID));
    auto client = QUON_TRY(opts.client());
    // After a successful retrigger, the transcript is fetched again for display, so the result
    // shown is from that second read.
    if (opts.retrigger) QUON_TRY(retrigger(ctx, opts, *client, id));
    auto t = QUON_TRY(fetchTranscript(ctx, *client, id));
    if (opts.output.JSON()) return pkg::cmdutil::MaybeJSON(ctx, io, t, opts.output.jq);
    *io.out << renderTranscript(io, t);
    return {};
}

std::unique_ptr<cli::Command> NewCmdTranscription(pkg::factory::Factory& f) {
    auto cmd =
        std::make_unique<cli::Command>("transcription <call-id>", "Show the transcript for a call");
    cmd->long_desc = "Pretty-print the transcript for a call. With --retrigger,\n"
                     "issues a POST to re-run transcription and polls for up to --wait seconds\n"
                     "(default 60) until the status becomes \"completed\".";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<TranscriptionOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    auto& fl = cmd->flags();
    fl.boolean("retrigger", 0, false,
               "queue a fresh transcription before printing (polls until ready)", &opts->retrigger);
    // The flag's default of 60 matches the fallback used in retrigger.
    fl.integer("wait", 0, 60, "with --retrigger, max seconds to wait for completion",
               &opts->wait_seconds);
    pkg::cmdutil::OutputFlags(*cmd, &opts->output);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->id_arg = args[0];
        return transcriptionRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::calls
