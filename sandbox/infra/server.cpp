#include "sandbox/infra/server.hpp"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "sandbox/infra/compress.hpp"
#include "sandbox/infra/faults.hpp"
#include "sandbox/infra/http.hpp"
#include "sandbox/infra/tls.hpp"
#include "sandbox/routes/routes.hpp"

namespace quon::sandbox {

namespace {

// The sandbox never listens beyond this address.
constexpr const char* loopback = "127.0.0.1";

void install_handlers(httplib::Server& server, App& app) {
    server.set_pre_routing_handler([&app](const auto& req, auto& res) {
        auto handled = pre_route(app, req, res);
        defer_compression(req);
        return handled;
    });
    // A fault's cut comes first: it takes the body it cuts out of compression.
    server.set_post_routing_handler([](const auto& req, auto& res) {
        post_route(req, res);
        compress_answer(req, res);
    });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || res.content_provider_ || !req.path.starts_with("/api/")) return;
        send_error(res, res.status, "not_found",
                   fmt::format("no route for {} {}", req.method, req.path));
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            send_error(res, 500, "internal_error", "the sandbox failed to answer");
        });
    if (!app.options.quiet) {
        // The path only: queries may carry codes or state values.
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            fmt::print(stderr, "{} {} -> {}\n", req.method, req.path, res.status);
        });
    }
    // Short keep-alive so that stop() is not held up by idle client connections.
    server.set_keep_alive_timeout(1);
    // Answers go out in several writes; without this, a client that reuses
    // its connection waits out the peer's delayed ACK (40 ms) on every request,
    // as no production web server would make it.
    server.set_tcp_nodelay(true);

    add_auth_routes(server, app);
    add_consent_routes(server, app);
    add_session_routes(server, app);
    add_campaign_routes(server, app);
    add_campaign_report_routes(server, app);
    add_flow_routes(server, app);
    add_contact_routes(server, app);
    add_paging_routes(server, app);
    add_call_routes(server, app);
    add_call_aggregate_routes(server, app);
    add_call_node_routes(server, app);
    add_recording_routes(server, app);
    add_sip_routes(server, app);
    add_trigger_routes(server, app);
    add_messaging_routes(server, app);
    add_analytics_routes(server, app);
    add_webhook_log_routes(server, app);
    add_ai_webhook_routes(server, app);
    add_control_routes(server, app);
}

Result<std::unique_ptr<httplib::Server>> make_server(const Options& options, std::string& pem) {
    if (!options.tls) return std::make_unique<httplib::Server>();
    auto cert = QUON_TRY(make_self_signed_certificate());
    // SSLServer takes its own references to the certificate and key.
    auto server = std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get());
    if (!server->is_valid()) return fail("set up TLS: invalid certificate");
    pem = std::move(cert.pem);
    return server;
}

} // namespace

Result<std::unique_ptr<Sandbox>> Sandbox::start(Options options) {
    auto state = QUON_TRY(load_seed(options.seed, Clock::now()));
    std::unique_ptr<Sandbox> sb(new Sandbox());
    sb->server_ = QUON_TRY(make_server(options, sb->certificate_pem_));
    sb->app_ = std::make_unique<App>(std::move(options), std::move(state));
    install_handlers(*sb->server_, *sb->app_);

    auto& opts = sb->app_->options;
    if (opts.port == 0) {
        sb->port_ = sb->server_->bind_to_any_port(loopback);
        if (sb->port_ < 0) return fail("bind {}:0 failed", loopback);
    } else {
        if (!sb->server_->bind_to_port(loopback, opts.port)) {
            return fail("bind {}:{} failed", loopback, opts.port);
        }
        sb->port_ = opts.port;
    }
    sb->app_->base_url =
        fmt::format("{}://{}:{}", opts.tls ? "https" : "http", loopback, sb->port_);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    sb->thread_ = std::thread([server = sb->server_.get(), ended] {
        server->listen_after_bind();
        *ended = true;
    });
    // stop() only reaches a server that has entered its accept loop.
    while (!sb->server_->is_running()) {
        if (*ended) return fail("serve on {} failed", sb->app_->base_url);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sb;
}

void Sandbox::stop() {
    if (!thread_.joinable()) return;
    app_->stopper.stop();
    server_->stop();
    thread_.join();
}

Sandbox::~Sandbox() {
    stop();
}

} // namespace quon::sandbox
