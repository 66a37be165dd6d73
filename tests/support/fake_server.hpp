#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace quon::testing {

// One request as the fake server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;     // without the query, %-escapes decoded
    std::string raw_path; // without the query, as sent
    std::string query; // raw, without "?"
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const { return headers.count(name) > 0; }
    std::string target() const { return query.empty() ? path : path + "?" + query; }
};

struct FakeResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    httplib::Headers headers;
    // When set, the body is sent by this function in pieces instead of
    // `body`: it is called with the bytes sent so far until it calls
    // sink.done(), or returns false, which closes the connection (a body cut
    // short). The answer declares `content_length` when given and is
    // chunked otherwise.
    std::function<bool(std::size_t offset, httplib::DataSink& sink)> stream;
    std::optional<std::size_t> content_length;
};

// An in-process HTTP server on 127.0.0.1 that answers registered routes and
// records every request. A request to an unregistered route fails the test,
// and so does a registered route that was never called (checked when the
// server is destroyed), so a test states exactly the traffic it expects.
class FakeServer {
  public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    FakeServer();
    ~FakeServer();

    // Answers METHOD PATH (path without query) with a fixed response.
    void on(const std::string& method, const std::string& path, FakeResponse response);
    // Answers with a handler; it may be called from the server's threads.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Like on(), but the route may stay unused.
    void allow(const std::string& method, const std::string& path, Handler handler);
    // Answers every request that no route takes, instead of failing the
    // test: for tests about where requests go rather than what they get.
    void answer_any(FakeResponse response);

    std::string url() const; // "http://127.0.0.1:PORT"
    int port() const { return port_; }
    std::vector<RecordedRequest> requests() const;
    // The requests to one route.
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;

  private:
    struct Route {
        Handler handler;
        bool must_be_used = true;
        int calls = 0;
    };
    FakeResponse dispatch(const RecordedRequest& req);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mu_;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    std::vector<RecordedRequest> log_;
    std::optional<FakeResponse> any_;
};

} // namespace quon::testing
