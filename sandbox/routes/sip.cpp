// SIP packet captures: a call's capture metadata and the pcap file itself.
#include <fmt/format.h>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/api.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/infra/pcap.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

// Only feeds the reported expires_at: seven days after the call's end_time.
constexpr auto capture_lifetime = std::chrono::days(7);

// The backend's own size text.
std::string size_text(std::int64_t n) {
    // Examples: 1023 gives "1023 B", 1536 gives "1.5 KB", 3 * 1024 * 1024 gives "3.0 MB".
    if (n < 1024) return fmt::format("{} B", n);
    if (n < 1024 * 1024) return fmt::format("{:.1f} KB", static_cast<double>(n) / 1024);
    return fmt::format("{:.1f} MB", static_cast<double>(n) / (1024 * 1024));
}

// A call has a capture only when its sip_dump_path text is non-empty; the status is not consulted
// here.
bool has_capture(const ordered_json& call) {
    return !text_of(call, "sip_dump_path").empty();
}

ordered_json capture_info(const App& app, std::int64_t id, const ordered_json& call) {
    auto status = text_of(call, "sip_dump_status");
    // Any status other than "processing" counts as ready, "expired" included, so expired captures
    // still report their size.
    auto ready = status != "processing";
    auto size = ready ? static_cast<std::int64_t>(sip_capture(call).size()) : 0;
    std::string created, expires;
    auto end = parse_rfc3339(text_of(call, "end_time"));
    // created_at and expires_at stay empty strings while processing or when end_time does not
    // parse as RFC 3339.
    if (ready && end) {
        created = rfc3339(*end);
        expires = rfc3339(*end + capture_lifetime);
    }
    return {{"call_id", id},
            {"status", status},
            {"file_path", text_of(call, "sip_dump_path")},
            {"file_size", size},
            {"file_size_human", size_text(size)},
            {"download_url", fmt::format("{}/api/v1/calls/{}/sip-dump/download", app.base_url, id)},
            {"created_at", created},
            {"expires_at", expires}};
}

void metadata(App& app, const httplib::Request& req, httplib::Response& res) {
    auto found = requested_call(app.store, req, res);
    // requested_call is given res; when it yields nothing, this handler adds nothing to the
    // response.
    if (!found) return;
    auto& [id, call] = *found;
    // A call without a capture still answers 200, with data null, unlike download's 404.
    auto data = has_capture(call) ? capture_info(app, id, call) : ordered_json(nullptr);
    send_json(res, 200, {{"success", true}, {"data", std::move(data)}});
}

void download(App& app, const httplib::Request& req, httplib::Response& res) {
    auto found = requested_call(app.store, req, res);
    if (!found) return;
    auto& [id, call] = *found;
    auto status = text_of(call, "sip_dump_status");
    auto refuse = [&](int code, std::string_view error) {
        send_json(res, code, {{"success", false}, {"error", error}});
    };
    // Checked in this order: no capture 404, then expired 410, then processing 409.
    if (!has_capture(call)) return refuse(404, "no SIP capture for this call");
    if (status == "expired") return refuse(410, "SIP capture expired");
    if (status == "processing") return refuse(409, "SIP capture is still being processed");
    res.set_header("Content-Disposition", fmt::format("attachment; filename=\"call-{}.pcap\"", id));
    res.set_content(sip_capture(call), "application/vnd.tcpdump.pcap");
}

// Call records carry the size of their capture: make it the size of the
// file served.
void record_capture_sizes(App& app) {
    // Runs once at registration, so the stored sizes match the captures as they are at startup.
    app.store.with([](State& s) {
        auto calls = s.data.find("calls");
        if (calls == s.data.end()) return;
        for (auto& call : *calls) {
            if (!has_capture(call)) continue;
            if (text_of(call, "sip_dump_status") == "processing") {
                call["sip_dump_size"] = nullptr;
            } else {
                // Same sip_capture bytes that download serves, so the recorded size equals the
                // file size sent.
                call["sip_dump_size"] = sip_capture(call).size();
            }
        }
    });
}

} // namespace

void add_sip_routes(httplib::Server& server, App& app) {
    record_capture_sizes(app);
    server.Get(
        R"(/api/v1/calls/(-?\d+)/sip-dump)",
        authed(app, [&app](const auto& req, auto& res, const auto&) { metadata(app, req, res); }));
    server.Get(
        R"(/api/v1/calls/(-?\d+)/sip-dump/download)",
        authed(app, [&app](const auto& req, auto& res, const auto&) { download(app, req, res); }));
}

} // namespace quon::sandbox
