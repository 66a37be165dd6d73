#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"

// The call record and the cells every calls command shows.
namespace quon::cmd::calls {

using pkg::record::Timestamp;

// One call attempt as the backend reports it. Optional members tell an
// absent value (null or missing) from an empty one.
struct Call {
    std::int64_t id = 0;
    std::int64_t campaign_id = 0; // 0 or less: no campaign
    std::int64_t contact_id = 0;
    std::optional<std::string> channel_id;
    std::int64_t attempt_number = 0;
    std::string status;
    std::optional<Timestamp> start_time;
    std::optional<Timestamp> answer_time;
    std::optional<Timestamp> end_time;
    std::int64_t duration = 0; // seconds
    std::int64_t ringing_duration = 0;
    double cost = 0;
    std::optional<std::string> hangup_cause;
    std::string hangup_cause_text;
    bool is_robot_detected = false;
    std::map<std::string, nlohmann::json> attributes; // carries the phone number
    std::optional<Timestamp> scheduled_at;
    std::optional<std::string> recording_path;
    std::optional<std::string> recording_path_in;
    std::optional<std::string> recording_path_out;
    std::optional<std::string> sip_dump_path;
    std::optional<std::int64_t> sip_dump_size;
    std::string sip_dump_status;
    std::string transcription;
    std::string transcription_status;
    std::optional<std::int64_t> valor_id;
    std::optional<std::string> flow_id;
    std::optional<std::string> flow_run_id;

    // The first of the attributes phone_number, destination_number and
    // original_phone that holds a non-empty text; empty when none does.
    std::string Phone() const;

    static constexpr auto members() {
        using pkg::record::field;
        constexpr auto empty = pkg::record::Omit::empty;
        return std::tuple{field("id", &Call::id),
                          field("campaign_id", &Call::campaign_id),
                          field("contact_id", &Call::contact_id),
                          field("channel_id", &Call::channel_id, empty),
                          field("attempt_number", &Call::attempt_number),
                          field("status", &Call::status),
                          field("start_time", &Call::start_time, empty),
                          field("answer_time", &Call::answer_time, empty),
                          field("end_time", &Call::end_time, empty),
                          field("duration", &Call::duration),
                          field("ringing_duration", &Call::ringing_duration),
                          field("cost", &Call::cost),
                          field("hangup_cause", &Call::hangup_cause, empty),
                          field("hangup_cause_text", &Call::hangup_cause_text, empty),
                          field("is_robot_detected", &Call::is_robot_detected),
                          field("attributes", &Call::attributes, empty),
                          field("scheduled_at", &Call::scheduled_at, empty),
                          field("recording_path", &Call::recording_path, empty),
                          field("recording_path_in", &Call::recording_path_in, empty),
                          field("recording_path_out", &Call::recording_path_out, empty),
                          field("sip_dump_path", &Call::sip_dump_path, empty),
                          field("sip_dump_size", &Call::sip_dump_size, empty),
                          field("sip_dump_status", &Call::sip_dump_status, empty),
                          field("transcription", &Call::transcription, empty),
                          field("transcription_status", &Call::transcription_status, empty),
                          field("valor_id", &Call::valor_id, empty),
                          field("flow_id", &Call::flow_id, empty),
                          field("flow_run_id", &Call::flow_run_id, empty)};
    }
};

struct Pagination {
    std::int64_t total = 0;
    std::int64_t limit = 0;
    std::int64_t offset = 0;
    std::int64_t current_page = 0;
    std::int64_t total_pages = 0;
    bool has_next_page = false;
    bool has_prev_page = false;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("total", &Pagination::total),
                          field("limit", &Pagination::limit),
                          field("offset", &Pagination::offset),
                          field("current_page", &Pagination::current_page),
                          field("total_pages", &Pagination::total_pages),
                          field("has_next_page", &Pagination::has_next_page),
                          field("has_prev_page", &Pagination::has_prev_page)};
    }
};

struct CallsPage {
    std::vector<Call> calls;
    Pagination pagination;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("calls", &CallsPage::calls),
                          field("pagination", &CallsPage::pagination)};
    }
};

// A call's transcript and its state, as the recordings endpoint answers
// (no envelope).
struct TranscriptionResp {
    std::int64_t call_id = 0;
    std::string transcription; // the whole conversation as one text
    std::string status;

    static constexpr auto members() {
        using pkg::record::field;
        return std::tuple{field("call_id", &TranscriptionResp::call_id),
                          field("transcription", &TranscriptionResp::transcription),
                          field("status", &TranscriptionResp::status)};
    }
};

// Where a call's transcript is read and re-run.
std::string TranscriptionPath(std::int64_t call_id);

// Cells. "—" stands for a missing value throughout.

// Relative ("5 minutes ago") within the last day or in the future, else
// "Mar 7 09:05" in local time.
std::string FormatStartedAt(const std::optional<Timestamp>& t,
                            std::chrono::system_clock::time_point now);
std::string FormatStartedAt(const std::optional<Timestamp>& t);
// "#42", or "—" for no campaign.
std::string CampaignTag(std::int64_t campaign_id);
// The status coloured by its meaning, made terminal-safe first.
std::string StatusColored(const pkg::iostreams::IOStreams& io, std::string_view status);
// The call's phone in international form, made terminal-safe.
std::string PhoneCell(const Call& call);

enum class DurationColumn { shown, hidden };

// The calls table: ID, PHONE, STATUS, [DURATION,] CAMPAIGN, STARTED.
Status RenderCallTable(const pkg::iostreams::IOStreams& io, const std::vector<Call>& calls,
                       DurationColumn duration);

// Plumbing shared by the commands.

// GETs an enveloped record that the backend may answer with null data: the
// record, the backend's refusal ("backend: TEXT") when it gave one, else
// `missing` (a refusal without text included).
template <class T>
Result<T> GetPresent(const Context& ctx, pkg::apiclient::Client& client, std::string_view path,
                     std::string missing) {
    auto envelope =
        QUON_TRY(pkg::cmdutil::Get<pkg::cmdutil::Envelope<std::optional<T>>>(ctx, client, path));
    if (envelope.success && envelope.data) return std::move(*envelope.data);
    if (!envelope.error.empty()) return fail("backend: {}", envelope.error);
    return fail(Error(std::move(missing)));
}

using pkg::cmdutil::ClientFrom;
using pkg::cmdutil::ClientMaker;

// --download[=PATH] of the commands that fetch a file: given alone, the
// default name is used.
void DownloadFlag(cli::Command& cmd, std::string help, std::string* path);
// Whether --download was given; after a bare flag `path` is empty.
bool DownloadRequested(const cli::Command& self, std::string* path);

} // namespace quon::cmd::calls
