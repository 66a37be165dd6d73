/*
 * Builds the cells and the calls table that the calls commands share, plus the plumbing behind
 * their --download flag. RenderCallTable turns each Call into one row through PhoneCell,
 * StatusColored, CampaignTag and FormatStartedAt, so every command shows these values the same
 * way. DownloadFlag and DownloadRequested share the bare-value sentinel "@". The flag stores it
 * when given without a value, and DownloadRequested clears it, so it must run after parsing and
 * before the path is read.
 */
#include "cmd/calls/shared.hpp"

#include <array>
#include <ctime>

#include "pkg/cmdutil/cells.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/tableprinter/tableprinter.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::cmd::calls {

using pkg::cmdutil::kEmDash;

// Keys are tried in order, and non-string or empty values are skipped: with phone_number "" and
// destination_number "X", the result is "X".
std::string Call::Phone() const {
    for (const char* key : {"phone_number", "destination_number", "original_phone"}) {
        auto it = attributes.find(key);
        if (it == attributes.end() || !it->second.is_string()) continue;
        const auto& text = it->second.get_ref<const std::string&>();
        if (!text.empty()) return text;
    }
    return {};
}

std::string TranscriptionPath(std::int64_t call_id) {
    return fmt::format("/api/v1/recordings/calls/{}/transcription", call_id);
}

std::string FormatStartedAt(const std::optional<Timestamp>& t,
                            std::chrono::system_clock::time_point now) {
    // An absent or zero timestamp gives the dash. Anything after 24 hours before `now`, future
    // times included, is shown relative.
    if (!t || t->is_zero()) return std::string(kEmDash);
    const auto day_ago = Timestamp::from(now - std::chrono::hours(24));
    if (*t > day_ago) return pkg::cmdutil::FormatRelativeTime(*t, now);
    // tm_mon from localtime_r runs 0..11, so the index stays inside the 12 names.
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t secs = t->unix_seconds();
    std::tm local{};
    // If the local-time conversion fails, the cell falls back to the timestamp's UTC date.
    if (::localtime_r(&secs, &local) == nullptr) return t->utc_date();
    return fmt::format("{} {} {:02}:{:02}", kMonths[static_cast<std::size_t>(local.tm_mon)],
                       local.tm_mday, local.tm_hour, local.tm_min);
}

// Same as the two-argument form, with the current system clock as `now`.
std::string FormatStartedAt(const std::optional<Timestamp>& t) {
    return FormatStartedAt(t, std::chrono::system_clock::now());
}

std::string CampaignTag(std::int64_t campaign_id) {
    // Zero and negative ids both mean no campaign; 42 gives "#42".
    if (campaign_id <= 0) return std::string(kEmDash);
    return fmt::format("#{}", campaign_id);
}

std::string StatusColored(const pkg::iostreams::IOStreams& io, std::string_view status) {
    if (status.empty()) return std::string(kEmDash);
    // Only the backend's text goes through TerminalSafe; the colouring is added after it.
    return pkg::cmdutil::ColorStatus(io, pkg::text::TerminalSafe(status));
}

std::string PhoneCell(const Call& call) {
    return pkg::text::TerminalSafe(pkg::cmdutil::FormatPhone(call.Phone(), kEmDash));
}

// The row cells are pushed in header order, and DurationColumn::hidden drops both the DURATION
// header and its cell, so the columns stay aligned.
Status RenderCallTable(const pkg::iostreams::IOStreams& io, const std::vector<Call>& calls,
                       DurationColumn duration) {
    const bool with_duration = duration == DurationColumn::shown;
    auto table = pkg::tableprinter::New(*io.out);
    if (with_duration)
        table.Headers({"ID", "PHONE", "STATUS", "DURATION", "CAMPAIGN", "STARTED"});
    else
        table.Headers({"ID", "PHONE", "STATUS", "CAMPAIGN", "STARTED"});
    for (const auto& c : calls) {
        std::vector<std::string> row{std::to_string(c.id), PhoneCell(c),
                                     StatusColored(io, c.status)};
        if (with_duration) row.push_back(pkg::cmdutil::DurationShort(c.duration));
        row.push_back(CampaignTag(c.campaign_id));
        row.push_back(FormatStartedAt(c.start_time));
        table.AddRow(std::move(row));
    }
    return table.Render();
}

namespace {

// What a bare --download stands for until the run reads it.
constexpr const char* kBareDownload = "@";

} // namespace

void DownloadFlag(cli::Command& cmd, std::string help, std::string* path) {
    // Given as a bare --download, the flag stores the sentinel instead of a path.
    cmd.flags().string("download", 0, "", std::move(help), path).bare_value(kBareDownload);
}

bool DownloadRequested(const cli::Command& self, std::string* path) {
    // The sentinel is cleared here, so an empty path then means the default name. An explicit
    // "--download=" also reports true with an empty path.
    if (*path == kBareDownload) path->clear();
    return self.changed("download");
}

} // namespace quon::cmd::calls
