/*
 * Builds raw GET and HEAD requests for the configured host and streams their answers. hostRequest
 * joins the host and path, and it adds the stored bearer token only when the result shares the
 * host's origin. Fetch passes each chunk of a 200 body to a writer while a progress line counts
 * the bytes. FetchToFile points that writer at an AtomicFile and commits the file only after a
 * 200. ProbeSize reads the announced size with a HEAD, and contentLength parses that header for
 * both the progress line and ProbeSize.
 */
#include "cmd/calls/transfer.hpp"

#include <charconv>
#include <filesystem>
#include <strings.h>

#include "base/atomic_file.hpp"
#include "pkg/http/url.hpp"
#include "pkg/progress/progress.hpp"

namespace quon::cmd::calls {

namespace {

// The request for host + path, with the bearer token when the URL is the
// configured host's (always, unless the host itself is not a URL).
Result<pkg::http::Request> hostRequest(pkg::apiclient::Client& client, std::string_view method,
                                       std::string_view path, const pkg::http::Headers& headers) {
    // The token is fetched first, so a token failure ends the call before any request is built.
    std::string token = QUON_TRY(client.AccessToken());
    pkg::http::Request req;
    req.method = std::string(method);
    req.url = client.Host() + std::string(path);
    if (pkg::http::SameOrigin(req.url, client.Host()))
        req.headers.push_back({"Authorization", "Bearer " + token});
    // Caller headers are appended after Authorization, so a caller header with the same name is
    // added alongside it rather than swapped in.
    req.headers.insert(req.headers.end(), headers.begin(), headers.end());
    return req;
}

// A direct transfer is stopped only by the command's cancellation.
pkg::http::Client unlimitedClient() {
    // The zero time-out gives the client no deadline of its own; the Context handed to Do is what
    // ends a transfer.
    return pkg::http::Client(std::chrono::milliseconds(0));
}

// The first Content-Length header decides. Its value must parse whole as an integer: "12" gives
// 12, while "12 " or "abc" gives -1, the same as no header at all.
std::int64_t contentLength(const pkg::http::Headers& headers) {
    for (const auto& h : headers) {
        // The length check stops a longer name such as "Content-Length-X" from matching on its
        // first 14 characters.
        if (h.name.size() != 14 || strncasecmp(h.name.c_str(), "Content-Length", 14) != 0) continue;
        std::int64_t n = -1;
        auto [end, ec] = std::from_chars(h.value.data(), h.value.data() + h.value.size(), n);
        return ec == std::errc{} && end == h.value.data() + h.value.size() ? n : -1;
    }
    return -1;
}

} // namespace

Result<Fetched> Fetch(const Context& ctx, pkg::apiclient::Client& client,
                      const pkg::iostreams::IOStreams& io, std::string_view path,
                      const pkg::http::Headers& headers, const ChunkWriter& write) {
    auto req = QUON_TRY(hostRequest(client, "GET", path, headers));
    pkg::progress::Line progress(io);
    Fetched fetched;
    pkg::http::BodySink sink{
        .accept =
            [&](int status, const pkg::http::Headers& answer) {
                // Declining any non-200 keeps an error body away from the writer and the progress
                // line; that body arrives in resp->body instead.
                if (status != 200) return false;
                // Start receives -1 when the size is unknown.
                progress.Start(contentLength(answer));
                return true;
            },
        .write = [&](std::string_view chunk) -> Status {
            // A writer error stops the transfer, so bytes counts only the chunks the writer
            // accepted.
            QUON_TRY(write(chunk));
            fetched.bytes += static_cast<std::int64_t>(chunk.size());
            progress.Add(chunk.size());
            return Status{};
        },
    };
    auto http = unlimitedClient();
    auto resp = http.Do(ctx, req, &sink);
    // Done runs whether or not Do failed, so the progress line is closed before an error is
    // returned.
    progress.Done();
    if (!resp) return fail(resp.error());
    fetched.status = resp->status;
    if (resp->status != 200) fetched.error_body = std::move(resp->body);
    return fetched;
}

Result<Fetched> FetchToFile(const Context& ctx, pkg::apiclient::Client& client,
                            const pkg::iostreams::IOStreams& io, std::string_view path,
                            const pkg::http::Headers& headers, const std::string& target) {
    // A failure to create the file ends the call before Fetch sends anything.
    auto file = QUON_TRY(AtomicFile::Create(target));
    auto fetched =
        QUON_TRY(Fetch(ctx, client, io, path, headers,
                       [&](std::string_view chunk) -> Status { return file.Write(chunk); }));
    // For any other status the file is never committed, and the Fetched result still comes back
    // with its status and error body.
    if (fetched.status == 200) QUON_TRY(file.Commit());
    return fetched;
}

// A token error, a transport error and a non-200 answer all collapse to 0. A 200 without a usable
// Content-Length gives -1.
std::int64_t ProbeSize(const Context& ctx, pkg::apiclient::Client& client, std::string_view path) {
    auto req = hostRequest(client, "HEAD", path, {});
    if (!req) return 0;
    auto http = unlimitedClient();
    auto resp = http.Do(ctx, *req);
    if (!resp || resp->status != 200) return 0;
    return contentLength(resp->headers);
}

// is_directory with an error_code does not throw, and a missing path counts as not a directory.
// For example, ("out", "a.wav") gives "out/a.wav" when out is a directory, and "out" otherwise.
std::string DownloadTarget(const std::string& path, const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return (std::filesystem::path(path) / name).string();
    return path;
}

} // namespace quon::cmd::calls
