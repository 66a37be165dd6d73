// Call recordings: which streams a call has, the audio of each stream (GET
// and HEAD, with Content-Length; chunked while the call is still on the
// line), and the transcript with its re-run.
#include <fmt/format.h>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/audio.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// The text a re-run produces for a call that had no transcription of its own.
constexpr const char* any_transcript =
    "AI Agent: Hello, this is an automated call from Acme about your account.\n"
    "User: Hi, who is this?\n"
    "AI Agent: Just a reminder that your statement is ready. Have a good day.";

// Maps each stream to the call member holding its file path; the mixed stream uses recording_path,
// and the return after the switch also covers any value outside the three cases.
const char* path_member(Leg leg) {
    switch (leg) {
    case Leg::caller:
        return "recording_path_in";
    case Leg::callee:
        return "recording_path_out";
    case Leg::mixed:
        break;
    }
    return "recording_path";
}

// What a stream's file looks like; nullopt when the call has no such stream.
struct StreamFile {
    // Byte count given as Content-Length when the recording is finished.
    std::uint64_t size = 0;
    // True while the call's status is still active, which makes the stream chunked.
    bool still_recording = false;
};

std::optional<StreamFile> stream_file(const Options& options, const ordered_json& call, Leg leg) {
    // A stream exists only when its own path member is non-empty text; a call with
    // recording_path_in but no recording_path_out serves /stream/in and answers 404 on
    // /stream/out.
    if (text_of(call, path_member(leg)).empty()) return std::nullopt;
    // Size is the WAV header plus duration seconds times audio_bytes_per_second; a negative or
    // missing duration counts as 0, leaving only the header. The recording_size option overrides
    // the mixed stream only.
    auto seconds =
        static_cast<std::uint64_t>(std::max<std::int64_t>(int_member(call, "duration"), 0));
    StreamFile file{wav_header_size + seconds * audio_bytes_per_second,
                    is_active_status(text_of(call, "status"))};
    if (leg == Leg::mixed && options.recording_size) file.size = *options.recording_size;
    return file;
}

void metadata(App& app, const httplib::Request& req, httplib::Response& res) {
    auto found = requested_call(app.store, req, res);
    if (!found) return;
    // requested_call has already written the error answer when it returns nothing.
    auto& [id, call] = *found;
    // Paths are reported even when empty, so a client can see which streams exist; format is
    // always wav.
    send_json(res, 200,
              {{"call_id", id},
               {"recording_path", text_of(call, "recording_path")},
               {"recording_path_in", text_of(call, "recording_path_in")},
               {"recording_path_out", text_of(call, "recording_path_out")},
               {"duration", int_member(call, "duration")},
               {"format", "wav"}});
}

void stream(App& app, Leg leg, const httplib::Request& req, httplib::Response& res) {
    auto found = requested_call(app.store, req, res);
    if (!found) return;
    auto& [id, call] = *found;
    auto file = stream_file(app.options, call, leg);
    if (!file) {
        send_json(res, 404, {{"success", false}, {"error", "recording not found"}});
        return;
    }
    res.set_header("Content-Disposition", fmt::format("attachment; filename=\"call-{}.wav\"", id));
    // A call still on the line gets a chunked body with no length; a finished one gets a provider
    // that declares file->size bytes.
    if (file->still_recording) {
        res.set_chunked_content_provider("audio/wav", wav_stream(leg, file->size));
    } else {
        res.set_content_provider(file->size, "audio/wav", wav_content(leg, file->size));
    }
}

// A re-run answers "processing" to this many polls, then completes.
void advance_job(State& s, std::int64_t id, ordered_json& call) {
    // Does nothing for a call with no pending job, so reads after a finished re-run return the
    // stored result unchanged.
    auto job = s.transcript_jobs.find(id);
    if (job == s.transcript_jobs.end()) return;
    // Each read while polls remain uses one up and leaves the status at processing; with
    // transcript_polls 2, the first two reads show processing and the third completes.
    if (job->second.polls_left > 0) {
        --job->second.polls_left;
        return;
    }
    if (job->second.fails) {
        call["transcription_status"] = "failed";
    } else {
        call["transcription_status"] = "completed";
        call["transcription"] = job->second.text;
    }
    // The job is dropped once its outcome is written to the call.
    s.transcript_jobs.erase(job);
}

ordered_json transcript_of(std::int64_t id, const ordered_json& call) {
    // A call that never had a transcription reports status "none" and empty text.
    auto status = text_of(call, "transcription_status");
    return {{"call_id", id},
            {"transcription", text_of(call, "transcription")},
            {"status", status.empty() ? "none" : status}};
}

void get_transcript(App& app, const httplib::Request& req, httplib::Response& res) {
    auto id = path_int(req);
    auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
        // A non-numeric id and an unknown call both answer 404; the job advances in the same
        // store.with as the read, so the answer already reflects this poll.
        auto* c = id ? find_call(s, *id) : nullptr;
        if (c == nullptr) return std::nullopt;
        advance_job(s, *id, *c);
        return transcript_of(*id, *c);
    });
    if (!answer) {
        send_not_found(res, "call");
        return;
    }
    send_json(res, 200, *answer);
}

void rerun_transcript(App& app, const httplib::Request& req, httplib::Response& res) {
    auto id = path_int(req);
    enum class Outcome { queued, no_call, no_recording };
    auto outcome = app.store.with([&](State& s) {
        auto* c = id ? find_call(s, *id) : nullptr;
        if (c == nullptr) return Outcome::no_call;
        // Only the mixed recording path counts; a call with just the leg paths has nothing to
        // transcribe.
        if (text_of(*c, "recording_path").empty()) return Outcome::no_recording;
        // The old text is reused for the re-run when there is one, otherwise the fixed sample; a
        // second re-run replaces any pending job and restarts its poll count.
        auto text = text_of(*c, "transcription");
        // A recording that could not be transcribed fails again.
        s.transcript_jobs[*id] =
            TranscriptJob{app.options.transcript_polls, text.empty() ? any_transcript : text,
                          text_of(*c, "transcription_status") == "failed"};
        (*c)["transcription_status"] = "processing";
        // Until the job completes, reads show status processing with empty text.
        c->erase("transcription");
        return Outcome::queued;
    });
    switch (outcome) {
    case Outcome::no_call:
        send_not_found(res, "call");
        return;
    case Outcome::no_recording:
        send_json(res, 404, {{"success", false}, {"error", "call has no recording to transcribe"}});
        return;
    case Outcome::queued:
        // 202 means the work is accepted, not done; the outcome shows up on later GET reads of the
        // transcription once the polls run out.
        send_json(res, 202, {{"success", true}, {"call_id", *id}, {"status", "processing"}});
        return;
    }
}

} // namespace

void add_recording_routes(httplib::Server& server, App& app) {
    // Called once when the routes are added, before any stream request can be served.
    prepare_audio();
    const std::string base = R"(/api/v1/recordings/calls/(-?\d+))";
    server.Get(base, authed(app, [&app](const auto& req, auto& res, const auto&) {
                   metadata(app, req, res);
               }));
    // Each of the three stream paths gets its own handler, capturing its leg by value.
    for (auto [suffix, leg] :
         {std::pair{"/stream", Leg::mixed}, std::pair{"/stream/in", Leg::caller},
          std::pair{"/stream/out", Leg::callee}}) {
        server.Get(base + suffix, authed(app, [&app, leg](const auto& req, auto& res, const auto&) {
                       stream(app, leg, req, res);
                   }));
    }
    server.Get(base + "/transcription",
               authed(app, [&app](const auto& req, auto& res, const auto&) {
                   get_transcript(app, req, res);
               }));
    server.Post(base + "/transcription",
                authed(app, [&app](const auto& req, auto& res, const auto&) {
                    rerun_transcript(app, req, res);
                }));
}

} // namespace quon::sandbox
