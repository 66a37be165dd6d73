// AI call flows: the catalogue, versions and lifecycle changes over the
// seeded `ai_call_flows` collection.
#include <algorithm>

#include "sandbox/data/flow_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;
using namespace flows;

// The catalogue's short form of a flow: the detail fields without description, with updated_at
// listed before created_at; ordered_json keeps this key order in the output.
ordered_json list_entry(const ordered_json& f) {
    return {{"id", f["id"]},
            {"name", f["name"]},
            {"status", f["status"]},
            {"is_active", f["is_active"]},
            {"current_version", f["current_version"]},
            {"updated_at", f["updated_at"]},
            {"created_at", f["created_at"]}};
}

// The full form returned by view and by each lifecycle change; it leaves out the versions array,
// which has its own routes.
ordered_json detail(const ordered_json& f) {
    return {{"id", f["id"]},
            {"name", f["name"]},
            {"description", f["description"]},
            {"status", f["status"]},
            {"is_active", f["is_active"]},
            {"current_version", f["current_version"]},
            {"created_at", f["created_at"]},
            {"updated_at", f["updated_at"]}};
}

// Answers every flow in the order all_flows yields them, with no paging; the array is built inside
// store.with and only the copy leaves it.
void list(App& app, httplib::Response& res) {
    auto data = app.store.with([](State& s) {
        auto out = ordered_json::array();
        for (const auto& f : all_flows(s))
            out.push_back(list_entry(f));
        return out;
    });
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}});
}

void view(App& app, const std::string& id, httplib::Response& res) {
    // Returns nullopt only when the id is unknown, so the not-found answer is decided outside
    // store.with.
    auto answer = app.store.with([&](State& s) -> std::optional<ordered_json> {
        const auto* f = find_flow(s, id);
        if (!f) return std::nullopt;
        const auto* published = published_version(*f);
        // published_version gives a pointer into the flow, which is copied while still inside
        // store.with; a flow with no published version gets JSON null here rather than a missing
        // key.
        return ordered_json{{"flow", detail(*f)},
                            {"published_version", published ? *published : ordered_json()}};
    });
    if (!answer) return send_not_found(res, "flow");
    send_json(res, 200, {{"success", true}, {"data", std::move(*answer)}});
}

void versions(App& app, const std::string& id, httplib::Response& res) {
    auto data = app.store.with([&](State& s) -> std::optional<ordered_json> {
        const auto* f = find_flow(s, id);
        if (!f) return std::nullopt;
        auto out = ordered_json::array();
        // One summary per stored version, in stored order; node_count counts definition.nodes and
        // is 0 when the definition has no nodes member, e.g. three nodes give 3.
        for (const auto& v : (*f)["versions"]) {
            out.push_back(
                {{"version", v["version"]},
                 {"published_at", v["published_at"]},
                 {"node_count", v["definition"].value("nodes", ordered_json::array()).size()}});
        }
        return out;
    });
    if (!data) return send_not_found(res, "flow");
    send_json(res, 200, {{"success", true}, {"data", std::move(*data)}});
}

void version(App& app, const std::string& id, const std::string& number, httplib::Response& res) {
    auto data = app.store.with([&](State& s) -> std::optional<ordered_json> {
        const auto* f = find_flow(s, id);
        if (!f) return std::nullopt;
        // The path segment is compared as text with the decimal form of each version number, so
        // "2" matches version 2 but "02" does not; a version without a number counts as 0, so "0"
        // finds it. The first match wins.
        for (const auto& v : (*f)["versions"])
            if (std::to_string(v.value("version", 0)) == number) return v;
        return std::nullopt;
    });
    if (!data) return send_not_found(res, "flow version");
    send_json(res, 200, {{"success", true}, {"data", std::move(*data)}});
}

// Applies a lifecycle verb; the error text when the flow's state forbids it.
std::optional<std::string> apply(ordered_json& f, const std::string& verb, const std::string& now) {
    // status reads as "" when missing. Any verb other than publish, archive or start is handled as
    // pause; the route's pattern limits the verb to these four.
    const auto status = f.value("status", "");
    if (verb == "publish") {
        if (status == "archived") return "archived flows cannot be published";
        auto& versions = f["versions"];
        if (versions.empty()) return "flow has no version to publish";
        // Publishing takes the last version in the array, not the highest number; a published_at
        // that is already set is kept, so republishing does not move it.
        auto& newest = versions.back();
        if (!newest["published_at"].is_string()) newest["published_at"] = now;
        f["current_version"] = newest["version"];
        f["status"] = "published";
    } else if (verb == "archive") {
        // Archive is accepted from any status, including archived, and also stops a running flow.
        f["status"] = "archived";
        f["is_active"] = false;
    } else if (verb == "start") {
        if (status != "published") return "flow must be published before it is started";
        f["is_active"] = true;
    } else if (!f.value("is_active", false)) { // pause
        return "flow is not running";
    } else {
        f["is_active"] = false;
    }
    // Reached only on success: a refused verb returns earlier, leaving the flow and its updated_at
    // unchanged.
    f["updated_at"] = now;
    return std::nullopt;
}

void lifecycle(App& app, const std::string& id, const std::string& verb, httplib::Response& res) {
    // The time is taken once, before the store is entered, so published_at and updated_at of one
    // request agree.
    const auto now = rfc3339(Clock::now());
    std::optional<std::string> refused;
    auto flow = app.store.with([&](State& s) -> std::optional<ordered_json> {
        auto* f = find_flow(s, id);
        if (!f) return std::nullopt;
        // apply changes the stored flow in place; refused carries its error text out of the
        // lambda, which still returns the detail so that not-found and refused stay distinct.
        refused = apply(*f, verb, now);
        return detail(*f);
    });
    if (!flow) return send_not_found(res, "flow");
    // A refused change answers 409 with the text from apply and no data.
    if (refused) {
        send_json(res, 409, {{"success", false}, {"error", *refused}});
        return;
    }
    send_json(res, 200,
              {{"success", true}, {"message", "flow " + verb + " done"}, {"data", *flow}});
}

} // namespace

void add_flow_routes(httplib::Server& server, App& app) {
    // The run routes come first: "runs" would otherwise read as a flow id.
    add_flow_run_routes(server, app);
    const std::string base = "/api/v1/ai-call-flows";
    server.Get(base, authed(app, [&app](const auto&, auto& res, const auto&) { list(app, res); }));
    server.Get(base + "/([^/]+)", authed(app, [&app](const auto& req, auto& res, const auto&) {
                   view(app, req.matches[1].str(), res);
               }));
    server.Get(base + "/([^/]+)/versions",
               authed(app, [&app](const auto& req, auto& res, const auto&) {
                   versions(app, req.matches[1].str(), res);
               }));
    server.Get(base + "/([^/]+)/versions/([^/]+)",
               authed(app, [&app](const auto& req, auto& res, const auto&) {
                   version(app, req.matches[1].str(), req.matches[2].str(), res);
               }));
    // The verb group is passed on as the lifecycle verb and also ends up in the success message,
    // e.g. "flow publish done".
    server.Post(base + "/([^/]+)/(publish|archive|start|pause)",
                authed(app, [&app](const auto& req, auto& res, const auto&) {
                    lifecycle(app, req.matches[1].str(), req.matches[2].str(), res);
                }));
}

} // namespace quon::sandbox
