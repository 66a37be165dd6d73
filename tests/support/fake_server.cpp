/*
 * Implements the fake HTTP server: one handler, registered for every method and any path, copies
 * each incoming request into a RecordedRequest and hands it to dispatch, which logs it and picks a
 * route by method and decoded path. A request no route takes gets the answer_any response, or else
 * a 599 and a test failure. Routes, the log and the fallback share one mutex because handlers run
 * on the server's threads while the test thread registers routes and reads the log. The destructor
 * stops and joins the listener, then fails the test for each route registered with on() that was
 * never called.
 */
#include "support/fake_server.hpp"

#include <gtest/gtest.h>

namespace quon::testing {

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

FakeServer::FakeServer() {
    auto handle = [this](const httplib::Request& r, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = r.method;
        rec.path = r.path;
        // The query is split off the raw target, so raw_path keeps escapes as sent while path is
        // the decoded one; "/a%20b?x=1" gives raw_path "/a%20b" and query "x=1".
        auto q = r.target.find('?');
        rec.raw_path = r.target.substr(0, q);
        if (q != std::string::npos) rec.query = r.target.substr(q + 1);
        rec.body = r.body;
        rec.headers = r.headers;
        FakeResponse out = dispatch(rec);
        res.status = out.status;
        for (const auto& [k, v] : out.headers)
            res.set_header(k, v);
        // Three body modes: the fixed body, a provider behind a declared length, or chunked
        // transfer when no length is given.
        if (!out.stream) {
            res.set_content(out.body, out.content_type);
        } else if (out.content_length) {
            res.set_content_provider(
                *out.content_length, out.content_type,
                [stream = out.stream](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return stream(offset, sink);
                });
        } else {
            res.set_chunked_content_provider(out.content_type, out.stream);
        }
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Patch(".*", handle);
    server_.Delete(".*", handle);
    server_.Options(".*", handle);
    // The free port is bound here, before the listener thread starts, so url() and port() are
    // valid as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs: a server destroyed at
    // once would otherwise never stop listening.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    // Stopping and joining first means no handler can still raise a call count while the counts
    // are checked.
    server_.stop();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mu_);
    for (const auto& [key, route] : routes_) {
        if (route.must_be_used && route.calls == 0)
            ADD_FAILURE() << "fake server: route never called: " << key.first << " " << key.second;
    }
}

void FakeServer::on(const std::string& method, const std::string& path, FakeResponse response) {
    on(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    // Registering the same method and path again replaces the route and resets its call count.
    routes_[{method, path}] = Route{std::move(handler), true, 0};
}

void FakeServer::allow(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[{method, path}] = Route{std::move(handler), false, 0};
}

void FakeServer::answer_any(FakeResponse response) {
    std::lock_guard lock(mu_);
    any_ = std::move(response);
}

FakeResponse FakeServer::dispatch(const RecordedRequest& req) {
    Handler handler;
    {
        std::lock_guard lock(mu_);
        log_.push_back(req);
        auto it = routes_.find({req.method, req.path});
        // The fallback applies only when no route matches; a registered route still wins after
        // answer_any.
        if (it == routes_.end() && any_) return *any_;
        if (it == routes_.end()) {
            ADD_FAILURE() << "fake server: unexpected request " << req.method << " "
                          << req.target();
            return FakeResponse{599, R"({"error":"unexpected request"})"};
        }
        ++it->second.calls;
        // The handler is copied under the lock and called after it is released, so a slow handler
        // does not block other requests or requests().
        handler = it->second.handler;
    }
    return handler(req);
}

std::string FakeServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mu_);
    return log_;
}

std::vector<RecordedRequest> FakeServer::requests(const std::string& method,
                                                  const std::string& path) const {
    std::vector<RecordedRequest> out;
    // Filters one snapshot taken by requests(); matching uses the decoded path, so any query is
    // ignored.
    for (auto& r : requests())
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

} // namespace quon::testing
