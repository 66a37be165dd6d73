#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/http/http.hpp"
#include "pkg/iostreams/iostreams.hpp"

// Audio and capture transfers. They bypass the JSON client: each is a GET
// or HEAD of the configured host built here, carrying the stored token as
// it is (no refresh) and only to that host, with no time-out of its own, so
// only cancellation stops a long download.
namespace quon::cmd::calls {

// How a streamed GET ended.
struct Fetched {
    int status = 0;
    std::string error_body; // the whole body of an answer other than 200
    std::int64_t bytes = 0; // body bytes handed to the writer
};

using ChunkWriter = std::function<Status(std::string_view chunk)>;

// GETs host + `path`. A 200 answer's body goes to `write` as it arrives,
// with a progress line on a terminal's standard error; any other answer is
// read whole into `error_body`. Fails with the token's error before any
// request, the transport's error, or the writer's error.
Result<Fetched> Fetch(const Context& ctx, pkg::apiclient::Client& client,
                      const pkg::iostreams::IOStreams& io, std::string_view path,
                      const pkg::http::Headers& headers, const ChunkWriter& write);

// Saves what Fetch gets into `target` through an AtomicFile: the file is in
// place only once the whole 200 body has arrived and is on disk. Any other
// outcome leaves an existing file at `target` as it was and no file behind.
Result<Fetched> FetchToFile(const Context& ctx, pkg::apiclient::Client& client,
                            const pkg::iostreams::IOStreams& io, std::string_view path,
                            const pkg::http::Headers& headers, const std::string& target);

// The size a HEAD of host + `path` announces: its Content-Length with a 200
// answer, -1 when the answer declares none, 0 for any failure.
std::int64_t ProbeSize(const Context& ctx, pkg::apiclient::Client& client, std::string_view path);

// `path` itself, or `name` inside it when `path` names an existing directory.
std::string DownloadTarget(const std::string& path, const std::string& name);

} // namespace quon::cmd::calls
