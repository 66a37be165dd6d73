// AI call flow runs: listing, detail, per-flow analytics computed from the
// seeded runs, and the webhook trigger that starts a new run.
#include <algorithm>
#include <charconv>

#include "sandbox/data/flow_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;
using namespace flows;

// Serves AI call flow runs from the run list in State. It lists them newest first with an optional
// flow_id filter and paging, returns one run with its flow's node map, computes per-flow analytics
// over a time window, and appends a new running run through a webhook trigger. Runs are JSON
// objects whose started_at is read by started(); a missing or unparsable value becomes the epoch,
// so such runs sort last. Reads and the append happen inside app.store.with, while sorting and
// paging of the list happen afterwards on the copies.
constexpr std::int64_t default_limit = 50;
constexpr std::int64_t max_limit = 100;

TimePoint started(const ordered_json& run) {
    return parse_day_or_time(run.value("started_at", "")).value_or(TimePoint{});
}

void list_runs(App& app, const httplib::Request& req, httplib::Response& res) {
    const auto page = page_request(req, default_limit, max_limit);
    const auto flow_id = query_text(req, "flow_id");

    auto matching = app.store.with([&](State& s) {
        std::vector<ordered_json> out;
        for (const auto& run : all_runs(s))
            if (flow_id.empty() || run.value("flow_id", "") == flow_id)
                out.push_back(public_run(run, find_flow(s, run.value("flow_id", ""))));
        return out;
    });
    // A stable sort in descending start order, so runs started at the same moment keep their
    // stored order.
    std::ranges::stable_sort(matching, std::greater{}, started);
    send_json(res, 200,
              {{"success", true},
               {"data", page_of(matching, page)},
               {"total", matching.size()},
               {"limit", page.limit},
               {"offset", page.offset}});
}

void view_run(App& app, const std::string& id, httplib::Response& res) {
    auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
        const auto* run = find_run(s, id);
        if (!run) return std::nullopt;
        const auto* flow = find_flow(s, run->value("flow_id", ""));
        return ordered_json{{"success", true},
                            {"data", public_run(*run, flow)},
                            {"node_map", flow ? node_map(*flow) : ordered_json::object()}};
    });
    if (!answer) return send_failure(res, 404, "run not found");
    send_json(res, 200, *answer);
}

bool waiting(const std::string& status) {
    // These three statuses add to waiting_runs in the analytics.
    return status == "waiting" || status == "waiting_for_input" || status == "blocked_for_callback";
}

ordered_json by_status(const std::map<std::string, std::int64_t>& counts) {
    auto out = ordered_json::array();
    for (const auto& [status, count] : counts)
        out.push_back({{"status", status}, {"count", count}});
    return out;
}

// Counts over the runs of one flow that started within [from, to).
ordered_json analytics(const ordered_json& runs, const std::string& flow_id, TimePoint from,
                       TimePoint to) {
    // std::map keeps the statuses sorted, which sets the order of runs_by_status and
    // calls_by_status.
    std::map<std::string, std::int64_t> run_states, call_states;
    std::int64_t calls = 0, answered = 0, answered_seconds = 0, bonuses = 0, sms = 0, emails = 0;
    for (const auto& run : runs) {
        const auto t = started(run);
        // The window is half-open, so a run starting exactly at `to` is left out.
        if (run.value("flow_id", "") != flow_id || t < from || t >= to) continue;
        // Every status is counted, including "" for a run without one, so total_runs equals the
        // number of runs in the window.
        ++run_states[run.value("status", "")];
        for (const auto& call : run.value("calls", ordered_json::array())) {
            const auto status = call.value("status", "");
            ++call_states[status];
            ++calls;
            if (status == "answered") {
                ++answered;
                // Only answered calls add duration, so the average below is over answered calls.
                answered_seconds += call.value("duration_sec", std::int64_t{0});
            }
        }
        bonuses += run.value("bonuses", std::int64_t{0});
        sms += run.value("sms_sent", std::int64_t{0});
        emails += run.value("emails_sent", std::int64_t{0});
    }
    std::int64_t total_runs = 0, waiting_runs = 0;
    for (const auto& [status, n] : run_states) {
        total_runs += n;
        if (waiting(status)) waiting_runs += n;
    }
    // Looks up without inserting, unlike operator[], so an absent status reads as 0 and never
    // appears in the by-status lists.
    auto count = [](const auto& m, const char* k) {
        auto it = m.find(k);
        return it == m.end() ? std::int64_t{0} : it->second;
    };
    // answer_rate is a percentage: 3 answered out of 4 calls gives 75.0. avg_duration_sec uses
    // integer division: 125 seconds over 2 answered calls gives 62.
    return {{"total_runs", total_runs},
            {"active_runs", count(run_states, "running")},
            {"completed_runs", count(run_states, "completed")},
            {"failed_runs", count(run_states, "failed")},
            {"aborted_runs", count(run_states, "aborted")},
            {"waiting_runs", waiting_runs},
            {"total_calls", calls},
            {"answered_calls", answered},
            {"no_answer_calls", count(call_states, "no_answer")},
            {"failed_calls", count(call_states, "failed")},
            {"answer_rate",
             calls ? 100.0 * static_cast<double>(answered) / static_cast<double>(calls) : 0.0},
            {"avg_duration_sec", answered ? answered_seconds / answered : 0},
            {"total_bonuses_activated", bonuses},
            {"total_sms_sent", sms},
            {"total_emails_sent", emails},
            {"runs_by_status", by_status(run_states)},
            {"calls_by_status", by_status(call_states)}};
}

void flow_analytics(App& app, const httplib::Request& req, httplib::Response& res) {
    const auto now = Clock::now();
    // Without a range: the last 24 hours, so "today" never empties at midnight.
    auto from = now - std::chrono::hours(24);
    // The extra second keeps a run started at this very moment inside the half-open window.
    auto to = now + std::chrono::seconds(1);
    if (auto text = query_param(req, "from")) {
        auto t = parse_day_or_time(*text);
        if (!t) return send_failure(res, 400, "from must be YYYY-MM-DD or RFC 3339");
        from = *t;
        // A from with no to runs up to now.
        if (!query_param(req, "to")) to = now + std::chrono::seconds(1);
    }
    if (auto text = query_param(req, "to")) {
        auto t = parse_day_or_time(*text);
        if (!t) return send_failure(res, 400, "to must be YYYY-MM-DD or RFC 3339");
        // A day names the whole day.
        to = text->size() == 10 ? *t + std::chrono::days(1) : *t;
        // A to with no from starts the window at the epoch.
        if (!query_param(req, "from")) from = TimePoint{};
    }
    const auto id = req.matches[1].str();
    auto data = app.store.with([&](State& s) -> std::optional<ordered_json> {
        if (!find_flow(s, id)) return std::nullopt;
        return analytics(all_runs(s), id, from, to);
    });
    if (!data) return send_failure(res, 404, "flow not found");
    send_json(res, 200, {{"success", true}, {"data", std::move(*data)}});
}

// Checks the trigger body; the error text when it cannot start a run.
std::optional<std::string> trigger_problem(const nlohmann::json& body, const ordered_json& flow) {
    // The order of the checks decides the status: a missing or empty phone first, then an inactive
    // flow, then the version.
    auto phone = body.find("phone");
    if (phone == body.end() || !phone->is_string() || phone->get<std::string>().empty())
        return "phone is required";
    if (flow.value("status", "") != "published" || !flow.value("is_active", false))
        return "flow is not active; publish and start it first";
    if (auto v = body.find("script_version"); v != body.end()) {
        if (!v->is_number_integer()) return "script_version must be an integer";
        bool published = false;
        // script_version must equal a version entry whose published_at is a string; an unpublished
        // match still fails.
        for (const auto& version : flow["versions"])
            published |=
                version["version"] == v->get<std::int64_t>() && version["published_at"].is_string();
        if (!published) return "script_version " + v->dump() + " is not published";
    }
    return std::nullopt;
}

void trigger(App& app, const httplib::Request& req, httplib::Response& res) {
    auto text = req.matches[1].str();
    std::int64_t webhook_id = 0;
    // The route allows at most 18 digits, which always fits in int64_t.
    std::from_chars(text.data(), text.data() + text.size(), webhook_id);
    auto body = json_object_body(req);
    if (!body) return send_failure(res, 400, "body must be a JSON object");

    int status = 200;
    auto answer = app.store.with([&](State& s) -> ordered_json {
        auto* flow = find_flow_by_webhook(s, webhook_id);
        if (!flow) {
            status = 404;
            return {{"success", false}, {"error", "flow not found"}};
        }
        if (auto problem = trigger_problem(*body, *flow)) {
            // Only the inactive-flow message starts with "flow", and it maps to 409; the other
            // problems get 400.
            status = problem->starts_with("flow") ? 409 : 400;
            return {{"success", false}, {"error", *problem}};
        }
        auto& runs = all_runs(s);
        // The id follows the list length: with 12 runs stored, the new one is run_13.
        const auto run_id = "run_" + std::to_string(runs.size() + 1);
        // Without script_version in the body, the flow's current_version is used.
        const auto version =
            body->value("script_version", (*flow)["current_version"].get<std::int64_t>());
        auto state = ordered_json::object();
        // Every body field except name and script_version, phone included, is copied into
        // player_state.
        for (auto it = body->begin(); it != body->end(); ++it)
            if (it.key() != "name" && it.key() != "script_version") state[it.key()] = it.value();
        runs.push_back({{"id", run_id},
                        {"flow_id", (*flow)["id"]},
                        {"flow_version_id", "ver_" + std::to_string(version)},
                        {"status", "running"},
                        {"current_node_id", "n1"},
                        {"started_at", rfc3339(Clock::now())},
                        {"completed_at", nullptr},
                        {"failed_at", nullptr},
                        {"error", nullptr},
                        {"valor_id", ""},
                        {"display_name", body->value("name", "")},
                        {"current_attempt", 1},
                        {"player_state", std::move(state)},
                        {"calls", ordered_json::array()},
                        {"bonuses", 0},
                        {"sms_sent", 0},
                        {"emails_sent", 0}});
        // The stored run has status running, while the reply reports queued.
        return {{"success", true},
                {"run_id", run_id},
                {"flow_id", (*flow)["id"]},
                {"status", "queued"}};
    });
    send_json(res, status, answer);
}

} // namespace

void add_flow_run_routes(httplib::Server& server, App& app) {
    const std::string base = "/api/v1/ai-call-flows";
    // httplib tries patterns in registration order, so /runs/analytics reaches view_run, not the
    // analytics of a flow named "runs".
    server.Get(base + "/runs", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   list_runs(app, req, res);
               }));
    server.Get(base + "/runs/([^/]+)", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   view_run(app, req.matches[1].str(), res);
               }));
    server.Get(base + "/([^/]+)/analytics",
               authed(app, [&app](const auto& req, auto& res, const auto&) {
                   flow_analytics(app, req, res);
               }));
    server.Post(
        R"(/api/v1/flow-webhooks/ai-call-flow/(\d{1,18})/trigger)",
        authed(app, [&app](const auto& req, auto& res, const auto&) { trigger(app, req, res); }));
}

} // namespace quon::sandbox
