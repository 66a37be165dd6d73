/*
 * Records requests and injects faults around the router. pre_route logs every non-control request
 * into a bounded list in the shared store. It then takes the first matching rule, counting down
 * its uses, and can delay, hang until shutdown, answer with a chosen status and body, or cut a
 * body off mid-transfer. A cut of the real handler's answer must wait until that answer exists. So
 * pre_route leaves a marker header with the byte count, and post_route wraps the finished body in
 * a provider that stops at that offset.
 */
#include "sandbox/infra/faults.hpp"

#include <algorithm>

#include "sandbox/infra/http.hpp"
#include "sandbox/infra/jwt.hpp"
#include "sandbox/infra/tokens.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::json;

constexpr std::size_t max_recorded = 10000;

// Carries a cut of the real answer from before routing to after it.
constexpr const char* cut_marker = "X-Quon-Sandbox-Cut-After";

Result<FaultRule> parse_rule(const json& v) {
    if (!v.is_object()) return fail("a fault rule must be an object");
    FaultRule r;
    try {
        // value() throws a json exception when a present field has the wrong type, and the catch
        // turns that into an error. Missing fields take the defaults.
        r.path = v.value("path", "");
        r.method = v.value("method", "");
        r.status = v.value("status", 0);
        if (v.contains("body")) r.body = v.at("body").get<std::string>();
        r.content_type = v.value("content_type", "");
        r.delay_ms = v.value("delay_ms", 0);
        if (v.contains("cut_after_bytes")) {
            r.cut_after_bytes = v.at("cut_after_bytes").get<std::size_t>();
        }
        r.hang = v.value("hang", false);
        // times defaults to 1; a rule with times 0 is never removed by take_fault.
        r.times = v.value("times", 1);
    } catch (const json::exception& e) {
        return fail("bad fault rule: {}", e.what());
    }
    if (!r.path.empty() && !r.path.starts_with('/')) return fail("path must start with /");
    if (r.status != 0 && (r.status < 100 || r.status > 599)) return fail("status out of range");
    if (r.delay_ms < 0 || r.times < 0) return fail("delay_ms and times must not be negative");
    return r;
}

// httplib files the connection's addresses among the request headers.
bool internal_header(const std::string& name) {
    return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
           name == "REMOTE_PORT";
}

bool matches(const FaultRule& r, const httplib::Request& req) {
    // Matching is by plain prefix: an empty path matches every request, and "/api" also matches
    // "/apix".
    return req.path.starts_with(r.path) && (r.method.empty() || r.method == req.method);
}

void record(App& app, const httplib::Request& req) {
    RecordedRequest entry{req.method, req.target, {}, false, std::nullopt};
    for (const auto& [name, value] : req.headers) {
        if (internal_header(name)) continue;
        // Each header name is kept once, in first-seen order; values are not recorded.
        if (std::ranges::find(entry.header_names, name) == entry.header_names.end()) {
            entry.header_names.push_back(name);
        }
    }
    auto token = bearer_token(req);
    // This is set for any Authorization header, even one that yields no bearer token.
    entry.authorization = req.has_header("Authorization");
    if (!token.empty()) entry.token_id = peek_token_id(token);
    app.store.with([&](State& s) {
        // When the log is full, the oldest entry is dropped before each push, so it never exceeds
        // max_recorded.
        if (s.requests.size() == max_recorded) s.requests.pop_front();
        s.requests.push_back(std::move(entry));
    });
}

std::optional<FaultRule> take_fault(App& app, const httplib::Request& req) {
    return app.store.with([&](State& s) -> std::optional<FaultRule> {
        // Rules are tried in store order, and only the first match applies.
        auto it = std::ranges::find_if(s.faults, [&](const auto& r) { return matches(r, req); });
        if (it == s.faults.end()) return std::nullopt;
        // The rule is copied out because the stored one may be erased on the next line.
        auto rule = *it;
        if (it->times > 0 && --it->times == 0) s.faults.erase(it);
        return rule;
    });
}

std::string default_body(const FaultRule& r) {
    if (!r.cut_after_bytes) {
        return json{{"error", "injected_fault"},
                    {"error_description", "fault injected by quon-sandbox"}}
            .dump();
    }
    // Long enough that the cut lands inside it.
    json filler = json::array();
    for (int i = 0; i < 64; ++i)
        filler.push_back({{"id", i + 1}, {"name", "truncated"}});
    return json{{"success", true}, {"data", filler}}.dump();
}

std::string content_type_of(const FaultRule& r, const std::string& body) {
    if (!r.content_type.empty()) return r.content_type;
    return json::accept(body) ? "application/json" : "text/plain; charset=utf-8";
}

// Declares the whole body's length but sends only the first n bytes and then
// drops the connection, as a server that dies mid-answer would.
void cut_off(httplib::Response& res, std::string body, std::size_t n, const std::string& type) {
    // declared is at least n + 1, so the client is always promised more than it gets: a 20-byte
    // body cut at 50 is padded with spaces to 51 bytes.
    auto declared = std::max(body.size(), n + 1);
    body.resize(declared, ' ');
    res.set_content_provider(
        declared, type,
        [body = std::move(body), n](std::size_t, std::size_t, httplib::DataSink& sink) {
            if (n > 0) sink.write(body.data(), n);
            // Returning false tells the server the provider failed, so it drops the connection.
            return false;
        });
}

// Passes on the provider's bytes up to offset `n`, then fails, which makes
// the server drop the connection.
httplib::ContentProvider clipped(httplib::ContentProvider inner, std::size_t n) {
    return [inner = std::move(inner), n](std::size_t offset, std::size_t length,
                                         httplib::DataSink& sink) {
        if (offset >= n) return false;
        auto budget = n - offset;
        httplib::DataSink limited;
        // Forwards at most budget bytes of each write; once budget reaches 0, further writes are
        // swallowed as successes.
        limited.write = [&](const char* data, std::size_t size) {
            auto take = std::min(size, budget);
            budget -= take;
            return take == 0 || sink.write(data, take);
        };
        limited.is_writable = [&] { return sink.is_writable(); };
        limited.done = [&] { sink.done(); };
        // Fails once the budget is spent, so the connection drops right after byte n. With n = 100
        // and a 300-byte answer, 100 bytes are sent.
        return inner(offset, length, limited) && budget > 0;
    };
}

} // namespace

Result<std::vector<FaultRule>> parse_faults(const json& value) {
    std::vector<FaultRule> rules;
    if (value.is_object()) {
        rules.push_back(QUON_TRY(parse_rule(value)));
        return rules;
    }
    if (!value.is_array()) return fail("faults must be a rule object or a list of them");
    for (const auto& v : value)
        rules.push_back(QUON_TRY(parse_rule(v)));
    return rules;
}

httplib::Server::HandlerResponse pre_route(App& app, const httplib::Request& req,
                                           httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    // Control-surface requests are neither recorded nor faulted.
    if (req.path.starts_with("/__sandbox/")) return HR::Unhandled;
    record(app, req);
    auto rule = take_fault(app, req);
    if (!rule) return HR::Unhandled;

    // wait_for returns false when the server stops first; then a 503 is answered instead of
    // running the real handler.
    if (rule->delay_ms > 0 && !app.stopper.wait_for(std::chrono::milliseconds(rule->delay_ms))) {
        send_error(res, 503, "unavailable", "sandbox is stopping");
        return HR::Handled;
    }
    if (rule->hang) {
        app.stopper.wait();
        send_error(res, 503, "unavailable", "sandbox is stopping");
        return HR::Handled;
    }
    if (rule->status == 0 && !rule->cut_after_bytes) return HR::Unhandled; // delay only
    if (rule->status == 0 && !rule->body) {
        // Cut the real answer once it is made: see post_route.
        res.set_header(cut_marker, std::to_string(*rule->cut_after_bytes));
        return HR::Unhandled;
    }

    res.status = rule->status != 0 ? rule->status : 200;
    // A rule without its own body gets the JSON error object, or, when cutting, the 64-item
    // filler.
    auto body = rule->body.value_or(default_body(*rule));
    auto type = content_type_of(*rule, body);
    if (rule->cut_after_bytes) {
        cut_off(res, std::move(body), *rule->cut_after_bytes, type);
    } else {
        res.set_content(body, type);
    }
    return HR::Handled;
}

void post_route(const httplib::Request&, httplib::Response& res) {
    auto marker = res.headers.find(cut_marker);
    if (marker == res.headers.end()) return;
    auto n = static_cast<std::size_t>(std::stoull(marker->second));
    res.headers.erase(cut_marker);
    // A plain body is turned into a content provider so that the same clipping wrapper applies to
    // both kinds of answer.
    if (!res.content_provider_) {
        if (res.body.empty()) return;
        res.content_length_ = res.body.size();
        res.content_provider_ = [body = std::move(res.body)](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
            return sink.write(body.data() + offset, std::min(length, body.size() - offset));
        };
        res.body.clear();
    }
    // At least the last byte of a body of known length is kept back.
    if (!res.is_chunked_content_provider_) {
        if (res.content_length_ == 0) return;
        // For a 10-byte body, a cut at 50 becomes 9, so the client always sees an incomplete
        // answer.
        n = std::min(n, res.content_length_ - 1);
    }
    res.content_provider_ = clipped(std::move(res.content_provider_), n);
}

} // namespace quon::sandbox
