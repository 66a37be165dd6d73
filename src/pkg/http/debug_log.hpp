#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pkg/http/http.hpp"

namespace quon::pkg::http {

// Where every HTTP client of the process writes its debug log (--debug or
// QUON_DEBUG=1); nullptr, the default, keeps the log off. Set before the
// command runs; blocks from several threads are written whole, one at a
// time.
void SetDebugLog(std::ostream* out);
std::ostream* DebugLog();

// The most of each body the log shows.
inline constexpr std::size_t kDebugBodyBytes = 4096;

// The debug log of one Client::Do: one block per exchange on the wire, so a
// redirect that is followed shows as two. A block holds the method and URL,
// the request as sent (request line, headers, body), the answer's status
// line and headers and body, then the time taken and the body size:
//
//   * POST https://api.example/api/v1/auth/cli/token
//   > POST /api/v1/auth/cli/token HTTP/1.1
//   > Content-Type: application/json
//   >
//   > {"grant_type":"refresh_token","refresh_token":"[redacted]"}
//   < HTTP/1.1 200 OK
//   < Content-Type: application/json
//   <
//   < {"access_token":"[redacted]",...}
//   * 200 after 12 ms, 180 bytes received
//
// Credentials never appear: the values of Authorization, Proxy-Authorization,
// Cookie and Set-Cookie, and the secret members of JSON bodies, form bodies
// and query strings are shown as [redacted] (redact.hpp). Bodies are shown
// only when they are JSON, text or a form, and at most kDebugBodyBytes of
// each, with a note of what was cut. Everything passes the terminal-safe
// helper.
class ExchangeLog {
  public:
    ExchangeLog(std::ostream& out, std::string_view method, std::string_view url);

    // What libcurl reports as it goes: the request head as sent (once per
    // exchange; a second one means a redirect is being followed), request
    // body bytes, each line of an answer's head, and the bytes of an answer
    // body as they came over the wire.
    void RequestHead(std::string_view head, std::string_view url);
    void RequestBody(std::string_view bytes);
    void ResponseHeaderLine(std::string_view line);
    void ResponseWireBytes(std::size_t n);
    // The final answer's body as the program receives it (unpacked).
    void ResponseBody(std::string_view bytes);

    // Writes the last block, with the outcome of the whole call.
    void Finish(const Error* error);

  private:
    struct Body {
        std::string kept; // the first kDebugBodyBytes
        std::size_t total = 0;
        void add(std::string_view bytes);
    };
    struct Exchange {
        std::string method;
        std::string url;
        std::string request_head;
        Body request_body;
        std::string status_line;
        Headers response_headers;
        std::size_t wire_bytes = 0;
        Body response_body;
        bool head_sent = false;
        std::chrono::steady_clock::time_point start;
    };

    void write(const Error* error);

    std::ostream& out_;
    Exchange current_;
};

} // namespace quon::pkg::http
