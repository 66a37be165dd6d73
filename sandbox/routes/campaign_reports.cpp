// Per-campaign reports (calls, contacts, stats, funnel, attempts, dates) and
// the summary over all campaigns, worked out from the seeded
// `campaign_contacts` and `campaign_calls` collections.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "sandbox/data/campaign_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// These are the default and maximum page sizes for the calls and contacts reports.
constexpr std::int64_t default_limit = 50;
constexpr std::int64_t max_limit = 100;

// Calls lasting this long count as a successful conversation.
constexpr std::int64_t success_seconds = 30;

// One campaign with its seeded contacts and calls, copied out of the store.
struct CampaignRecords {
    ordered_json campaign;
    // records sorts the contacts by contact_id, and the calls by contact_id then attempt_number.
    std::vector<ordered_json> contacts; // by contact_id
    std::vector<ordered_json> calls;    // by contact, then attempt
};

// Collects the rows of one collection whose campaign_id equals id, copying each one. A missing
// collection gives an empty list, and a row without campaign_id is read as 0.
std::vector<ordered_json> rows_of(const State& s, const char* collection, std::int64_t id) {
    std::vector<ordered_json> out;
    auto it = s.data.find(collection);
    if (it == s.data.end()) return out;
    for (const auto& row : *it)
        if (row.value("campaign_id", std::int64_t{0}) == id) out.push_back(row);
    return out;
}

// Inside one store.with callback, resolves the path id to a campaign and gathers its contacts and
// calls. It returns nullopt when the path has no id or no campaign has that id.
std::optional<CampaignRecords> records(App& app, const httplib::Request& req) {
    return app.store.with([&](State& s) -> std::optional<CampaignRecords> {
        auto id = path_int(req);
        auto* c = id ? find_campaign(s, *id) : nullptr;
        if (c == nullptr) return std::nullopt;
        CampaignRecords r{*c, rows_of(s, "campaign_contacts", *id),
                          rows_of(s, "campaign_calls", *id)};
        // The sort key is (contact_id, attempt_number), with missing members read as 0. Sorting
        // the calls this way hands outcomes each contact's calls in attempt order, which its
        // last-status-wins rule depends on.
        auto key = [](const ordered_json& row) {
            return std::pair{row.value("contact_id", std::int64_t{0}),
                             row.value("attempt_number", std::int64_t{0})};
        };
        std::ranges::sort(r.contacts, {}, key);
        std::ranges::sort(r.calls, {}, key);
        return r;
    });
}

// The registered handler: 404 for an unknown campaign, else `f` answers.
template <class F> httplib::Server::Handler report(App& app, F f) {
    // f is held by value and app by reference, so the App must outlive the server.
    return authed(app, [&app, f](const auto& req, auto& res, const auto&) {
        auto r = records(app, req);
        // An unknown campaign answers 404, and f is never called.
        if (!r) return send_not_found(res, "campaign");
        f(req, res, *r);
    });
}

std::int64_t id_of(const CampaignRecords& r) {
    return r.campaign.value("id", std::int64_t{0});
}

// total is the count before paging, so a client can work out how many pages there are.
ordered_json pagination(const PageRequest& p, std::size_t total) {
    return {{"limit", p.limit}, {"offset", p.offset}, {"total", total}};
}

// A missing status reads as the empty string.
std::string status_of(const ordered_json& call) {
    return call.value("status", "");
}

// What became of one contact: its calls (in attempt order) and the status
// the contacts report gives it.
struct ContactOutcome {
    // These point into the calls of the CampaignRecords passed to outcomes. They stay valid only
    // while that object lives and its calls vector is left unchanged.
    std::vector<const ordered_json*> calls;
    std::string final_status = "pending";
    std::int64_t answered_at = 0; // attempt number of the first answer, 0 when none
};

// Builds one outcome per contact id. Contacts go in first, so a contact that was never called
// still appears as pending with no calls, and calls for ids not among the contacts also get an
// entry. Because calls arrive in attempt order, final_status ends as the last call's status, with
// in_progress reported as pending. Attempts busy, answered, no_answer give final_status no_answer
// and answered_at 2.
std::map<std::int64_t, ContactOutcome> outcomes(const CampaignRecords& r) {
    std::map<std::int64_t, ContactOutcome> out;
    for (const auto& c : r.contacts)
        out[c.value("contact_id", std::int64_t{0})];
    for (const auto& call : r.calls) {
        auto& o = out[call.value("contact_id", std::int64_t{0})];
        o.calls.push_back(&call);
        const auto status = status_of(call);
        o.final_status = status == "in_progress" ? "pending" : status;
        if (status == "answered" && o.answered_at == 0)
            o.answered_at = call.value("attempt_number", std::int64_t{0});
    }
    return out;
}

void calls(const httplib::Request& req, httplib::Response& res, const CampaignRecords& r) {
    // Works on a copy, so re-sorting and removing members leaves r untouched.
    auto rows = r.calls;
    // Most recent first, as the backend lists them.
    std::ranges::sort(rows, std::greater{}, [](const ordered_json& c) {
        // Sorts by start_time text, descending; among equal start times, the higher id comes
        // first.
        return std::pair{c.value("start_time", ""), c.value("id", std::int64_t{0})};
    });
    // Each row drops campaign_id before it is sent.
    for (auto& row : rows)
        row.erase("campaign_id");
    const auto p = page_request(req, default_limit, max_limit);
    send_json(
        res, 200,
        {{"success", true},
         {"data", {{"calls", page_of(rows, p)}, {"pagination", pagination(p, rows.size())}}}});
}

// The status counts cover every contact, while the filter only narrows the rows, so contacts_stats
// is the same whatever status is asked for.
void contacts(const httplib::Request& req, httplib::Response& res, const CampaignRecords& r) {
    const auto filter = query_text(req, "status");
    const auto done = outcomes(r);
    std::vector<ordered_json> rows;
    ordered_json stats = ordered_json::object();
    for (const auto& c : r.contacts) {
        // at() finds every contact here, because outcomes entered each contact id before reading
        // any calls.
        const auto& o = done.at(c.value("contact_id", std::int64_t{0}));
        // A status seen for the first time starts from 0.
        stats[o.final_status] = stats.value(o.final_status, 0) + 1;
        // An empty filter or "all" shows every contact.
        if (!filter.empty() && filter != "all" && filter != o.final_status) continue;
        // total_attempts is the number of calls this contact has in the campaign's call list.
        rows.push_back({{"contact_id", c.value("contact_id", std::int64_t{0})},
                        {"phone", c.value("phone", "")},
                        {"name", c.value("name", "")},
                        {"operator", c.value("operator", "")},
                        {"final_status", o.final_status},
                        {"total_attempts", o.calls.size()}});
    }
    // The pagination total is the number of filtered rows, not the number of all contacts.
    const auto p = page_request(req, default_limit, max_limit);
    send_json(res, 200,
              {{"success", true},
               {"data",
                {{"contacts", page_of(rows, p)},
                 {"contacts_stats", stats},
                 {"pagination", pagination(p, rows.size())}}}});
}

struct CallCounts {
    std::int64_t total = 0, answered = 0, successful = 0, failed = 0, busy = 0, no_answer = 0,
                 active = 0, answered_seconds = 0;
};

// Each call raises total and the counter that matches its status. Only answered calls add their
// duration, and they count as successful when they last at least success_seconds: an answered
// 45-second call is successful, a 20-second one is not. Only the underscore spelling no_answer is
// counted here.
CallCounts count_calls(const CampaignRecords& r) {
    CallCounts n;
    for (const auto& call : r.calls) {
        const auto status = status_of(call);
        const auto seconds = call.value("duration", std::int64_t{0});
        ++n.total;
        if (status == "answered") {
            ++n.answered;
            n.answered_seconds += seconds;
            if (seconds >= success_seconds) ++n.successful;
        }
        n.failed += status == "failed";
        n.busy += status == "busy";
        n.no_answer += status == "no_answer";
        n.active += status == "in_progress";
    }
    return n;
}

void stats(const httplib::Request&, httplib::Response& res, const CampaignRecords& r) {
    const auto n = count_calls(r);
    const auto done = outcomes(r);
    const auto status = r.campaign.value("status", "");
    // A completed or stopped campaign reports no pending tasks, whatever contacts remain uncalled.
    const bool finished = status == "completed" || status == "stopped";
    std::int64_t processed = 0, failed_tasks = 0;
    // A contact counts as processed once it has at least one call. failed_tasks counts the
    // contacts whose last call failed.
    for (const auto& [id, o] : done) {
        processed += !o.calls.empty();
        failed_tasks += o.final_status == "failed";
    }
    const auto contacts = static_cast<std::int64_t>(done.size());
    const auto cps = r.campaign.value("calls_per_second", std::int64_t{0});
    // With 10 contacts, 6 processed and 1 call in progress, pending_tasks is 4 (0 once finished)
    // and completed_tasks is 5. current_cps is 0.8 times calls_per_second only while the status is
    // active, and 0.0 otherwise. avg_pdd is 2.35 once any call exists.
    send_json(res, 200,
              {{"success", true},
               {"data",
                {{"campaign_id", id_of(r)},
                 {"total_contacts", contacts},
                 {"processed_contacts", processed},
                 {"total_calls", n.total},
                 {"answered_calls", n.answered},
                 {"successful_calls", n.successful},
                 {"failed_calls", n.failed},
                 {"busy_calls", n.busy},
                 {"no_answer_calls", n.no_answer},
                 {"active_calls", n.active},
                 {"answer_rate", ratio(n.answered, n.total)},
                 {"success_rate", ratio(n.successful, n.total)},
                 {"avg_call_duration", ratio(n.answered_seconds, n.answered)},
                 {"pending_tasks", finished ? 0 : contacts - processed},
                 {"failed_tasks", failed_tasks},
                 {"processing_tasks", n.active},
                 {"completed_tasks", processed - n.active},
                 {"current_cps", status == "active" ? 0.8 * static_cast<double>(cps) : 0.0},
                 {"max_cps", static_cast<double>(cps)},
                 {"avg_pdd", n.total == 0 ? 0.0 : 2.35},
                 {"efficiency", ratio(n.successful, processed)},
                 {"last_updated", r.campaign.value("updated_at", "")}}}});
}

void funnel(const httplib::Request&, httplib::Response& res, const CampaignRecords& r) {
    const auto done = outcomes(r);
    // by_attempt is indexed by answered_at clamped to 3. Slot 0 holds contacts never answered,
    // slots 1 and 2 hold first answers on that attempt, and slot 3 holds the third attempt or
    // later.
    std::int64_t processed = 0, success = 0, by_attempt[4] = {}, not_reached = 0, technical = 0;
    std::int64_t last_attempt = 0;
    for (const auto& [id, o] : done) {
        processed += !o.calls.empty();
        success += o.answered_at > 0;
        // A contact first answered on attempt 5 lands in slot 3, so it counts as tertiary_success.
        by_attempt[std::min<std::int64_t>(o.answered_at, 3)] += 1;
        technical += o.final_status == "failed";
        // A contact is not reached when it was called, never answered, and its last status is
        // neither failed nor pending. Because in_progress maps to pending, a contact whose last
        // call is still running is left out.
        not_reached += !o.calls.empty() && o.answered_at == 0 && o.final_status != "failed" &&
                       o.final_status != "pending";
        // last_attempt is the largest number of calls any one contact has, and it sets how many
        // funnel steps are built.
        last_attempt = std::max(last_attempt, static_cast<std::int64_t>(o.calls.size()));
    }
    auto steps = ordered_json::array();
    ordered_json distribution = ordered_json::object();
    // The status distribution counts calls, not contacts.
    for (const auto& call : r.calls)
        distribution[status_of(call)] = distribution.value(status_of(call), 0) + 1;
    // For step s, attempts counts contacts with at least s calls, successes counts those first
    // answered on attempt s, and remaining counts those not yet answered by s. Take contact A with
    // 3 calls, answered on attempt 2, and contact B with 2 calls, never answered. Step 1 gives 2
    // attempts, 0 successes and 2 remaining; step 2 gives 2 attempts, 1 success and 1 remaining.
    for (std::int64_t step = 1; step <= last_attempt; ++step) {
        std::int64_t attempts = 0, successes = 0, remaining = 0;
        for (const auto& [id, o] : done) {
            if (static_cast<std::int64_t>(o.calls.size()) < step) continue;
            ++attempts;
            successes += o.answered_at == step;
            remaining += o.answered_at == 0 || o.answered_at > step;
        }
        steps.push_back({{"step", step},
                         {"label", fmt::format("Attempt {}", step)},
                         {"total_attempts", attempts},
                         {"successes", successes},
                         {"success_rate", ratio(successes, attempts)},
                         {"remaining", remaining}});
    }
    // pending_contacts and failure_contacts are computed from this count and from processed and
    // success, so the figures add up: processed plus pending equals contacts.
    const auto contacts = static_cast<std::int64_t>(done.size());
    send_json(res, 200,
              {{"success", true},
               {"data",
                {{"campaign_id", id_of(r)},
                 {"statistics",
                  {{"total_contacts", contacts},
                   {"processed_contacts", processed},
                   {"pending_contacts", contacts - processed},
                   {"success_contacts", success},
                   {"failure_contacts", processed - success},
                   {"primary_success", by_attempt[1]},
                   {"secondary_success", by_attempt[2]},
                   {"tertiary_success", by_attempt[3]},
                   {"not_reached", not_reached},
                   {"technical_errors", technical}}},
                 {"funnel", steps},
                 {"status_distribution", distribution},
                 {"last_updated", r.campaign.value("updated_at", "")}}}});
}

// Groups calls by attempt_number, with a missing number read as 0. The map lists the attempts in
// ascending order.
void attempts(const httplib::Request&, httplib::Response& res, const CampaignRecords& r) {
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> by_attempt; // calls, answered
    for (const auto& call : r.calls) {
        auto& [total, answered] = by_attempt[call.value("attempt_number", std::int64_t{0})];
        ++total;
        answered += status_of(call) == "answered";
    }
    auto rows = ordered_json::array();
    for (const auto& [attempt, n] : by_attempt)
        rows.push_back({{"attempt_number", attempt},
                        {"calls", n.first},
                        {"answered", n.second},
                        {"answer_rate", ratio(n.second, n.first)}});
    send_json(res, 200,
              {{"success", true}, {"data", {{"campaign_id", id_of(r)}, {"attempts", rows}}}});
}

void dates(const httplib::Request&, httplib::Response& res, const CampaignRecords& r) {
    // std::greater<> orders the date keys newest first. The key is the first ten characters of
    // start_time, and calls without a start time group under the empty string.
    std::map<std::string, std::int64_t, std::greater<>> by_date;
    for (const auto& call : r.calls)
        ++by_date[call.value("start_time", "").substr(0, 10)];
    auto rows = ordered_json::array();
    for (const auto& [date, n] : by_date)
        rows.push_back({{"date", date}, {"calls", n}});
    send_json(res, 200,
              {{"success", true}, {"data", {{"campaign_id", id_of(r)}, {"dates", rows}}}});
}

// The summary adds up the counters stored on each campaign record rather than recounting
// campaign_calls, so it shows whatever those members hold.
void summary(App& app, httplib::Response& res) {
    auto data = app.store.with([](State& s) {
        ordered_json by_status = ordered_json::object(), by_type = ordered_json::object();
        std::int64_t count = 0, calls = 0, answered = 0, failed = 0, contacts = 0;
        // A missing campaigns collection gives zero counts and empty by_status and by_type
        // objects.
        for (const auto& c : s.data.value("campaigns", ordered_json::array())) {
            ++count;
            const auto status = c.value("status", ""), type = c.value("type", "");
            by_status[status] = by_status.value(status, 0) + 1;
            by_type[type] = by_type.value(type, 0) + 1;
            calls += c.value("total_calls", std::int64_t{0});
            answered += c.value("answered_calls", std::int64_t{0});
            failed += c.value("failed_calls", std::int64_t{0});
            contacts += c.value("total_contacts", std::int64_t{0});
        }
        return ordered_json{{"total_campaigns", count},   {"by_status", by_status},
                            {"by_type", by_type},         {"total_calls", calls},
                            {"answered_calls", answered}, {"failed_calls", failed},
                            {"total_contacts", contacts}};
    });
    send_json(res, 200, {{"success", true}, {"data", data}});
}

} // namespace

void add_campaign_report_routes(httplib::Server& server, App& app) {
    constexpr std::string_view one = R"(/api/v1/campaigns/(-?\d+))";
    // Each report path is the numbered campaign prefix followed by a suffix, such as
    // /api/v1/campaigns/5/stats.
    auto at = [&](std::string_view suffix) { return fmt::format("{}{}", one, suffix); };
    server.Get(at("/calls"), report(app, calls));
    server.Get(at("/contacts"), report(app, contacts));
    server.Get(at("/stats"), report(app, stats));
    server.Get(at("/contact-statistics"), report(app, funnel));
    server.Get(at("/attempts-stats"), report(app, attempts));
    server.Get(at("/call-dates"), report(app, dates));
    // "summary" contains no digits, so this literal path never matches the numbered pattern above.
    server.Get("/api/v1/campaigns/summary",
               authed(app, [&app](const auto&, auto& res, const auto&) { summary(app, res); }));
}

} // namespace quon::sandbox
