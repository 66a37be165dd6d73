/*
 * Builds the HTTP debug log. ExchangeLog gathers what the transfer reports about one exchange into
 * current_, and write turns that into a text block put on the stream whole under a process-wide
 * mutex. A second RequestHead writes out the exchange so far and starts a fresh one, so each
 * redirect hop gets its own block; Finish writes the last block with the call's outcome. Every
 * line passes through redaction of URLs, secret headers and JSON or form bodies, then through the
 * terminal-safe helper.
 */
#include "pkg/http/debug_log.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "pkg/http/redact.hpp"
#include "pkg/text/terminal_safe.hpp"

namespace quon::pkg::http {

namespace {

// Atomic so one thread can read the stream pointer while another sets it; nullptr means no log.
std::atomic<std::ostream*> g_out{nullptr};
// Serialises block writes from every ExchangeLog, whichever stream each one writes to.
std::mutex g_write;

// Drops any run of trailing CR and LF, so "a\r\n" becomes "a"; other trailing whitespace stays.
std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

enum class BodyKind { hidden, json_or_text, form };

// Classifies by media type alone: parameters after ';' and trailing spaces are cut and case is
// folded, so "Application/JSON; charset=utf-8" is json_or_text. Any type not listed, including an
// empty one, is hidden.
BodyKind kindOf(std::string_view content_type) {
    std::string type = lower(content_type.substr(0, content_type.find(';')));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (type == "application/x-www-form-urlencoded") return BodyKind::form;
    if (type == "application/json" || type.ends_with("+json") || type == "application/x-ndjson" ||
        type.starts_with("text/"))
        return BodyKind::json_or_text;
    return BodyKind::hidden;
}

// "Name: value" with a credential's value hidden, and the secrets of the
// query of a redirect's target.
std::string headerLine(std::string_view name, std::string_view value) {
    if (IsSecretHeader(name)) return fmt::format("{}: {}", name, kRedacted);
    if (lower(name) == "location") return fmt::format("{}: {}", name, RedactURL(value));
    return fmt::format("{}: {}", name, value);
}

// Case-insensitive search that returns the first match, or an empty string when absent; appendBody
// then reports "no content type".
std::string headerValue(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (lower(h.name) == lower(name)) return h.value;
    return {};
}

// The side mark is '>' for the request and '<' for the answer; an empty line is the bare mark,
// used to separate a head from its body.
void appendLine(std::string& block, char side, std::string_view line) {
    block.push_back(side);
    if (!line.empty()) {
        block.push_back(' ');
        text::AppendTerminalSafe(block, line);
    }
    block.push_back('\n');
}

// Empty bodies print nothing and hidden kinds get only a size note. Otherwise the kept prefix is
// redacted and capped again at kDebugBodyBytes, because redaction can change its length. It is
// then written one line at a time after a blank separator, with CR and LF stripped from each line.
void appendBody(std::string& block, char side, std::string_view what, std::size_t total,
                const std::string& kept, std::string_view content_type) {
    if (total == 0) return;
    const BodyKind kind = kindOf(content_type);
    if (kind == BodyKind::hidden) {
        block += fmt::format("* {} body of {} bytes ({}) not shown\n", what, total,
                             content_type.empty() ? "no content type" : content_type);
        return;
    }
    std::string shown = kind == BodyKind::form ? RedactForm(kept) : RedactJSON(kept);
    if (shown.size() > kDebugBodyBytes) shown.resize(kDebugBodyBytes);
    appendLine(block, side, "");
    std::string_view rest = shown;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        appendLine(block, side, trimEnd(rest.substr(0, nl)));
        // A last line without a newline ends the loop here; a trailing newline leaves rest empty
        // instead, so no extra empty line is added.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // Compares with the bytes recorded, not the bytes shown, so a 5000-byte body reads "first 4096
    // of 5000".
    if (total > kept.size())
        block +=
            fmt::format("* {} body cut: first {} of {} bytes shown\n", what, kept.size(), total);
}

} // namespace

void SetDebugLog(std::ostream* out) {
    g_out.store(out);
}

std::ostream* DebugLog() {
    return g_out.load();
}

// Counts every byte but keeps at most kDebugBodyBytes. With 4000 bytes kept and a 200-byte chunk,
// 96 bytes are appended and total grows by 200.
void ExchangeLog::Body::add(std::string_view bytes) {
    total += bytes.size();
    if (kept.size() < kDebugBodyBytes) kept.append(bytes.substr(0, kDebugBodyBytes - kept.size()));
}

// The first exchange takes its method and URL from the caller; later hops take theirs from
// RequestHead.
ExchangeLog::ExchangeLog(std::ostream& out, std::string_view method, std::string_view url)
    : out_(out) {
    current_.method = std::string(method);
    current_.url = std::string(url);
    current_.start = std::chrono::steady_clock::now();
}

void ExchangeLog::RequestHead(std::string_view head, std::string_view url) {
    if (current_.head_sent) {
        // A redirect being followed: the answer before it was a whole
        // exchange of its own.
        write(nullptr);
        // The method is the request line up to its first space. The new exchange starts with empty
        // status, headers and bodies.
        const std::string_view line = head.substr(0, head.find(' '));
        current_ = Exchange{};
        current_.method = std::string(line);
        current_.url = std::string(url);
        current_.start = std::chrono::steady_clock::now();
    }
    current_.request_head = std::string(head);
    current_.head_sent = true;
}

void ExchangeLog::RequestBody(std::string_view bytes) {
    current_.request_body.add(bytes);
}

void ExchangeLog::ResponseHeaderLine(std::string_view line) {
    line = trimEnd(line);
    // A status line starts a new answer head and drops the headers of any interim answer before
    // it.
    if (line.starts_with("HTTP/")) {
        current_.status_line = std::string(line); // a 100 Continue is replaced
        current_.response_headers.clear();
        return;
    }
    const std::size_t colon = line.find(':');
    // Lines without a colon, such as the blank line that ends the head, are ignored.
    if (colon == std::string_view::npos) return;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    current_.response_headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
}

// Counted apart from ResponseBody so the summary can show both the transferred size and the
// unpacked size.
void ExchangeLog::ResponseWireBytes(std::size_t n) {
    current_.wire_bytes += n;
}

void ExchangeLog::ResponseBody(std::string_view bytes) {
    current_.response_body.add(bytes);
}

void ExchangeLog::Finish(const Error* error) {
    write(error);
}

void ExchangeLog::write(const Error* error) {
    // Request head lines are split on CRLF and blank ones are skipped. The first is read as
    // "METHOD target VERSION", and only the target goes through RedactURL.
    const Exchange& x = current_;
    std::string block = "* ";
    text::AppendTerminalSafe(block, x.method + " " + RedactURL(x.url));
    block.push_back('\n');

    // The request as sent: its first line with the query's secrets hidden,
    // then the headers.
    std::string_view head = x.request_head;
    std::string request_type;
    bool first = true;
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        // Without a further CRLF the rest is the last line, and head becomes empty, which ends the
        // loop.
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        if (line.empty()) continue;
        if (first) {
            first = false;
            const std::size_t a = line.find(' ');
            const std::size_t b = line.rfind(' ');
            // b > a needs at least two spaces. For "GET /x?k=v HTTP/1.1", a=3 and b=10, so
            // "/x?k=v" is redacted; a line with one space is logged unchanged.
            if (a != std::string_view::npos && b > a)
                appendLine(block, '>',
                           std::string(line.substr(0, a + 1)) +
                               RedactURL(line.substr(a + 1, b - a - 1)) +
                               std::string(line.substr(b)));
            else
                appendLine(block, '>', line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            appendLine(block, '>', line);
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        const std::string_view name = line.substr(0, colon);
        // The request's own Content-Type decides how its body is shown; without one, the body is
        // only sized.
        if (lower(name) == "content-type") request_type = std::string(value);
        appendLine(block, '>', headerLine(name, value));
    }
    appendBody(block, '>', "request", x.request_body.total, x.request_body.kept, request_type);

    // An empty status line means no answer head was seen, as after a failed connect, so the
    // response part is left out.
    if (!x.status_line.empty()) {
        appendLine(block, '<', x.status_line);
        for (const auto& h : x.response_headers)
            appendLine(block, '<', headerLine(h.name, h.value));
        appendBody(block, '<', "response", x.response_body.total, x.response_body.kept,
                   headerValue(x.response_headers, "Content-Type"));
    }

    // Measured from the exchange's start, which for a redirect hop is when its request head
    // arrived.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - x.start)
                        .count();
    if (error != nullptr) {
        block += fmt::format("* failed after {} ms: ", ms);
        text::AppendTerminalSafe(block, error->message());
        block.push_back('\n');
    } else {
        block += fmt::format("* done after {} ms, {} bytes received", ms, x.wire_bytes);
        // The unpacked size is added only when a body was received and its size differs from the
        // wire count.
        if (x.response_body.total != x.wire_bytes && x.response_body.total != 0)
            block += fmt::format(" ({} bytes unpacked)", x.response_body.total);
        block.push_back('\n');
    }

    // The lock covers only the output, so blocks can be built in parallel; the flush pushes each
    // block out at once.
    std::lock_guard lock(g_write);
    out_ << block;
    out_.flush();
}

} // namespace quon::pkg::http
