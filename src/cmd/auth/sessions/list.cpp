/*
 * Defines the sessions list command. It fetches the account's CLI sessions, sorts them, marks the
 * one the stored access token belongs to, and prints them as a padded table or, with --json, as
 * compact JSON. The extractor passed to NewCmdList decides which session is current. An empty
 * result marks nothing and adds a note on standard error. FormatLastUsed turns a use time into the
 * relative wording of the LAST USED column.
 */
#include "cmd/auth/sessions/list.hpp"

#include <algorithm>
#include <ostream>

#include "cmd/auth/sessions/sessions.hpp"
#include "pkg/text/terminal_safe.hpp"
#include "pkg/text/utf8.hpp"

namespace quon::cmd::auth::sessions {

namespace {

struct ListOptions {
    pkg::factory::Factory* factory = nullptr;
    SessionIDExtractor session_id;
    bool json = false;
};

// Pads to `width` characters (not bytes) and never cuts.
std::string pad(std::string_view s, std::size_t width) {
    std::string out(s);
    // Counting code points keeps multi-byte text aligned. For example, café padded to 36 gets 32
    // spaces, not 31.
    std::size_t n = pkg::text::rune_count(s);
    if (n < width) out.append(width - n, ' ');
    return out;
}

// Every cell but CURRENT may come from the server.
std::string row(std::string_view id, std::string_view current, std::string_view version,
                std::string_view last_used, std::string_view ip, std::string_view agent) {
    using pkg::text::TerminalSafe;
    // Cells are cleaned by TerminalSafe before padding, so widths count the cleaned text. The
    // widths 36, 7, 10, 12 and 15 are minimums: longer cells push later columns right instead of
    // being cut.
    return fmt::format("{}  {}  {}  {}  {}  {}", pad(TerminalSafe(id), 36), pad(current, 7),
                       pad(TerminalSafe(version), 10), pad(last_used, 12),
                       pad(TerminalSafe(ip), 15), TerminalSafe(agent));
}

// Used sessions first, most recent use first; then the never used ones,
// newest first.
bool listedBefore(const Session& a, const Session& b) {
    // A session that has a last use sorts before one without, whatever the times.
    if (a.last_used_at.has_value() != b.last_used_at.has_value()) return a.last_used_at.has_value();
    if (a.last_used_at) return *a.last_used_at > *b.last_used_at;
    // A missing creation time compares as a default Timestamp.
    return a.created_at.value_or(pkg::record::Timestamp{}) >
           b.created_at.value_or(pkg::record::Timestamp{});
}

Status listRun(const Context& ctx, const ListOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    auto client = QUON_TRY(f.Client());
    auto sessions = QUON_TRY(FetchSessions<Session>(ctx, *client));
    // std::sort is not stable, so sessions with equal keys may appear in any order.
    std::sort(sessions.begin(), sessions.end(), listedBefore);

    std::string current;
    // A missing token leaves current empty, so no row is marked.
    if (auto token = client->CurrentToken()) current = opts.session_id(token->access_token);

    // JSON output comes before the empty check, so an empty list still prints as JSON rather than
    // the note.
    if (opts.json) {
        std::string line = QUON_TRY(pkg::record::Marshal(sessions, pkg::jsonio::Layout::compact));
        *io.out << line << '\n';
        return {};
    }
    if (sessions.empty()) {
        *io.err_out << "No CLI sessions found.\n";
        return {};
    }

    auto now = std::chrono::system_clock::now();
    *io.out << row("ID", "CURRENT", "VERSION", "LAST USED", "IP", "USER AGENT") << '\n';
    for (const auto& s : sessions) {
        std::string last_used = s.last_used_at ? FormatLastUsed(*s.last_used_at, now) : "-";
        *io.out << row(s.id, !current.empty() && s.id == current ? "*" : "", s.cli_version,
                       last_used, s.ip_address, s.user_agent)
                << (s.revoked_at ? " (revoked)" : "") << '\n';
    }
    if (current.empty()) *io.err_out << "(could not detect current session)\n";
    return {};
}

} // namespace

std::string FormatLastUsed(const pkg::record::Timestamp& t,
                           std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // Whole seconds throughout: a backend's zero time (year 1) lies outside
    // what a nanosecond time point can hold.
    auto since_epoch = now.time_since_epoch();
    auto now_seconds = duration_cast<seconds>(since_epoch);
    // Seconds and sub-second parts are compared separately. elapsed drops by one when now's
    // fraction is below t's: now 100.2s and t 40.5s give 60 - 1 = 59, which reads as just now.
    auto now_nanos = duration_cast<nanoseconds>(since_epoch - now_seconds).count();
    std::int64_t elapsed = now_seconds.count() - t.unix_seconds();
    if (now_nanos < t.nanos()) --elapsed;
    // A time in the future gives a negative elapsed and also reads as just now.
    if (elapsed < 60) return "just now";
    // Integer division truncates, so 119 seconds reads as 1m ago.
    if (elapsed < 3600) return fmt::format("{}m ago", elapsed / 60);
    if (elapsed < 24 * 3600) return fmt::format("{}h ago", elapsed / 3600);
    if (elapsed < 7 * 24 * 3600) return fmt::format("{}d ago", elapsed / (24 * 3600));
    // Adding the offset moves to the writer's local time before flooring to a day. 23:30 at -05:00
    // stays on its own date rather than the next UTC day.
    year_month_day date{floor<days>(sys_seconds(seconds(t.unix_seconds() + t.offset_seconds())))};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::unique_ptr<cli::Command> NewCmdList(pkg::factory::Factory& f, SessionIDExtractor session_id) {
    auto cmd =
        std::make_unique<cli::Command>("list", "List your CLI sessions, marking the current one");
    auto opts = std::make_shared<ListOptions>();
    opts->factory = &f;
    opts->session_id = std::move(session_id);
    cmd->flags().boolean("json", 0, false, "emit raw JSON", &opts->json);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args&) -> Status {
        return listRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::auth::sessions
