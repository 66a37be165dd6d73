#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <strings.h>

#include <curl/curl.h>

#include "pkg/http/debug_log.hpp"
#include "pkg/http/header.hpp"
#include "pkg/http/http.hpp"
#include "pkg/http/url.hpp"

namespace quon::pkg::http {

namespace {

// How often a waiting transfer looks at its context: fast enough that
// Ctrl-C feels immediate, slow enough to cost nothing.
constexpr int kPollMillis = 50;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go-style method word in transport errors: Get, Post, Delete...
std::string method_word(std::string_view method) {
    std::string w;
    for (size_t i = 0; i < method.size(); ++i) {
        char c = method[i];
        w += static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(c))
                                      : std::tolower(static_cast<unsigned char>(c)));
    }
    return w;
}

// "256 MiB", or a count of bytes for a limit that is no whole number of MiB.
std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    return fmt::format("{} bytes", bytes);
}

// The room to make for a body of `need` bytes: the limit halved as often as
// it still holds `need`. Growing by doubling up to exactly the limit means
// that the old and the new buffer together, while one is copied into the
// other, never take more than the limit.
std::size_t body_capacity(std::size_t need, std::size_t limit) {
    constexpr std::size_t kSmallest = 16 * 1024;
    std::size_t capacity = limit;
    while (capacity / 2 >= need && capacity / 2 >= kSmallest)
        capacity /= 2;
    return capacity;
}

struct Transfer {
    CURL* easy = nullptr;
    const BodySink* sink = nullptr;
    std::size_t body_limit = 0;
    // Decided at the first body byte: whether it goes to the sink.
    std::optional<bool> streaming;
    std::string body;
    Headers headers;
    std::optional<Error> sink_error;
    bool over_limit = false;
    // Set when only redirects within this origin may be followed.
    std::optional<std::string> origin;
    std::optional<std::string> refused_origin;
    ExchangeLog* log = nullptr; // with --debug
    // The request's late headers go to the end of `header_list` (which
    // libcurl reads as each request is written) before the first request.
    const std::function<Result<Headers>()>* late_headers = nullptr;
    curl_slist* header_list = nullptr;
    std::optional<Error> late_header_error;
    const std::string* what = nullptr; // the request, for messages
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!t->streaming) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        const bool accepted = t->sink == nullptr || !t->sink->accept ||
                              t->sink->accept(static_cast<int>(status), t->headers);
        t->streaming = t->sink != nullptr && t->sink->write && accepted;
    }
    if (t->log != nullptr) t->log->ResponseBody(std::string_view(data, n));
    if (*t->streaming) {
        if (auto st = t->sink->write(std::string_view(data, n)); !st) {
            t->sink_error = st.error();
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }
    // libcurl hands over compressed answers already unpacked, a piece at a
    // time: the limit counts what the body becomes, not what was sent.
    if (n > t->body_limit - t->body.size()) {
        t->over_limit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t->body.size() + n > t->body.capacity())
        t->body.reserve(body_capacity(t->body.size() + n, t->body_limit));
    t->body.append(data, n);
    if (t->sink != nullptr && t->sink->kept) t->sink->kept(n);
    return n;
}

// Adds the late headers to the request's header list: libcurl holds the
// list, not a copy, and writes the request from it after this point.
bool add_late_headers(Transfer& t) {
    auto headers = (*t.late_headers)();
    t.late_headers = nullptr;
    if (!headers) {
        t.late_header_error = headers.error();
        return false;
    }
    for (const auto& h : *headers) {
        // Checked as the other headers are: a value may be a secret and is
        // never echoed.
        if (!IsHeaderName(h.name)) {
            t.late_header_error = Error(fmt::format("{}: invalid header name", *t.what));
            return false;
        }
        if (!IsHeaderValue(h.value)) {
            t.late_header_error =
                Error(fmt::format("{}: header {} holds CR, LF or NUL", *t.what, h.name));
            return false;
        }
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        if (curl_slist_append(t.header_list, line.c_str()) == nullptr) {
            t.late_header_error = Error(fmt::format("{}: out of memory", *t.what));
            return false;
        }
    }
    return true;
}

// Runs before each request goes out, the first one and each redirect, once
// the connection is set up: a request held to its origin stops here before
// anything is sent elsewhere.
int before_request(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    if (t->origin) {
        char* url = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
        auto target = url != nullptr ? Origin(url) : std::nullopt;
        if (target != t->origin) {
            t->refused_origin = target.value_or("an unreadable URL");
            return CURL_PREREQFUNC_ABORT;
        }
    }
    if (t->late_headers != nullptr && !add_late_headers(*t)) return CURL_PREREQFUNC_ABORT;
    return CURL_PREREQFUNC_OK;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        t->headers.clear(); // a new answer after a redirect or 100 Continue
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    t->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    return n;
}

// What libcurl reports as it sends and receives, for the debug log: each
// request head as it goes out (a followed redirect sends another), and the
// bytes of each answer as they arrive.
int on_debug(CURL* easy, curl_infotype type, char* data, size_t size, void* user) {
    auto* log = static_cast<ExchangeLog*>(user);
    const std::string_view bytes(data, size);
    switch (type) {
    case CURLINFO_HEADER_OUT: {
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        log->RequestHead(bytes, url != nullptr ? url : "");
        break;
    }
    case CURLINFO_DATA_OUT:
        log->RequestBody(bytes);
        break;
    case CURLINFO_HEADER_IN:
        log->ResponseHeaderLine(bytes);
        break;
    case CURLINFO_DATA_IN:
        log->ResponseWireBytes(size);
        break;
    default:
        break;
    }
    return 0;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

} // namespace

struct Client::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    ~Handles() {
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
};

std::string Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (h.name.size() == name.size() &&
            strncasecmp(h.name.data(), name.data(), name.size()) == 0)
            return h.value;
    }
    return {};
}

Client::Client(std::chrono::milliseconds timeout, std::size_t body_limit)
    : timeout_(timeout), body_limit_(body_limit), handles_(std::make_unique<Handles>()) {}

Client::~Client() = default;

Result<Response> Client::Do(const Context& ctx, const Request& req, const BodySink* sink) {
    std::ostream* out = DebugLog();
    if (out == nullptr) return perform(ctx, req, sink, nullptr);
    ExchangeLog log(*out, req.method, req.url);
    auto resp = perform(ctx, req, sink, &log);
    log.Finish(resp ? nullptr : &resp.error());
    return resp;
}

Result<Response> Client::perform(const Context& ctx, const Request& req, const BodySink* sink,
                                 ExchangeLog* log) {
    global_init();
    std::string what = fmt::format("{} \"{}\"", method_word(req.method), req.url);
    if (auto e = ctx.err()) return fail(e->wrap(what));
    // Values may be secrets and a bad name may hold anything: neither is echoed.
    for (const auto& hd : req.headers) {
        if (!IsHeaderName(hd.name)) return fail("{}: invalid header name", what);
        if (!IsHeaderValue(hd.value))
            return fail("{}: header {} holds CR, LF or NUL", what, hd.name);
    }

    if (handles_->easy == nullptr) handles_->easy = curl_easy_init();
    if (handles_->multi == nullptr) handles_->multi = curl_multi_init();
    CURL* h = handles_->easy;
    if (h == nullptr || handles_->multi == nullptr)
        return fail("{}: cannot initialise libcurl", what);
    curl_easy_reset(h);

    Transfer transfer;
    transfer.easy = h;
    transfer.sink = sink;
    transfer.body_limit = req.body_limit != 0 ? req.body_limit : body_limit_;
    transfer.log = log;
    transfer.what = &what;
    if (req.redirects == Redirects::same_origin) {
        transfer.origin = Origin(req.url);
        if (!transfer.origin) return fail("{}: not an http(s) URL", what);
    }
    char curl_error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_error);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    // Downloads reach their file in fewer, larger writes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, sink != nullptr ? 256L * 1024 : 16L * 1024);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, before_request);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    if (log != nullptr) {
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, on_debug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, log);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0')
        curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
        curl_easy_setopt(h, CURLOPT_CAPATH, dir);

    // The overall limit is the client's time-out or the context's deadline,
    // whichever comes first.
    auto limit = timeout_;
    bool limit_is_deadline = false;
    if (auto deadline = ctx.deadline()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                          Context::Clock::now());
        left = std::max(left, std::chrono::milliseconds(1));
        if (limit.count() == 0 || left < limit) {
            limit = left;
            limit_is_deadline = true;
        }
    }
    if (limit.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));

    if (req.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    // Methods that normally carry a body announce an empty one, as servers
    // expect a Content-Length for them.
    bool expects_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    bool sends_body = req.body.has_value() || expects_body;
    if (sends_body) {
        std::string_view body = req.body ? std::string_view(*req.body) : std::string_view("");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    }

    Slist list;
    bool has_content_type = false;
    for (const auto& hd : req.headers) {
        if (strcasecmp(hd.name.c_str(), "Content-Type") == 0) has_content_type = true;
        std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
        list.reset(curl_slist_append(list.release(), line.c_str()));
    }
    // libcurl adds a form Content-Type to bodies and "Expect: 100-continue"
    // to large ones unless told otherwise.
    if (sends_body && !has_content_type)
        list.reset(curl_slist_append(list.release(), "Content-Type:"));
    list.reset(curl_slist_append(list.release(), "Expect:"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    if (req.late_headers) {
        transfer.late_headers = &req.late_headers;
        transfer.header_list = list.get();
    }

    CURLM* m = handles_->multi;
    curl_multi_add_handle(m, h);
    CURLcode result = CURLE_OK;
    bool finished = false;
    std::optional<Error> ctx_error;
    while (!finished) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(m, &running);
        if (mc != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (auto e = ctx.err()) {
            ctx_error = e;
            break;
        }
        curl_multi_poll(m, nullptr, 0, kPollMillis, nullptr);
    }
    curl_multi_remove_handle(m, h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

    if (ctx_error) return fail(ctx_error->wrap(what));
    if (transfer.late_header_error) return fail(*transfer.late_header_error);
    if (transfer.sink_error) return fail(transfer.sink_error->wrap(what));
    if (transfer.over_limit)
        return fail("{}: response body larger than {}", what, size_text(transfer.body_limit));
    if (transfer.refused_origin)
        return fail("{}: refused to follow a redirect to another origin ({})", what,
                    *transfer.refused_origin);
    if (result == CURLE_OPERATION_TIMEDOUT) {
        if (limit_is_deadline) return fail(deadline_error().wrap(what));
        return fail(
            Error(fmt::format("{}: request timed out after {}s", what, timeout_.count() / 1000.0),
                  ErrorId::deadline_exceeded));
    }
    if (result != CURLE_OK) {
        std::string reason = curl_error[0] != '\0' ? curl_error : curl_easy_strerror(result);
        // Without a connection nothing of the request reached the server,
        // so a caller may send it again without the risk of doing it twice.
        const bool not_sent = result == CURLE_COULDNT_RESOLVE_PROXY ||
                              result == CURLE_COULDNT_RESOLVE_HOST ||
                              result == CURLE_COULDNT_CONNECT;
        return fail(Error(fmt::format("{}: {}", what, reason),
                          not_sent ? ErrorId::not_sent : ErrorId::none));
    }

    Response resp;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    resp.status = static_cast<int>(status);
    resp.headers = std::move(transfer.headers);
    resp.body = std::move(transfer.body);
    return resp;
}

} // namespace quon::pkg::http
