#include "cmd/api/output.hpp"

#include <ostream>

#include "base/process.hpp"
#include "pkg/cmdutil/output.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::api {

namespace {

OutputSink sinkFor(std::ostream* stream, int fd) {
    if (fd >= 0) {
        // The child writes to the descriptor directly; what we buffered
        // must reach it first.
        stream->flush();
        return stdio::Fd{fd};
    }
    return stdio::Capture{stream};
}

} // namespace

Status writeBytes(const pkg::iostreams::IOStreams& io, std::string_view bytes) {
    io.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*io.out) return fail("write output: stream error");
    return {};
}

Status runJQ(const pkg::iostreams::IOStreams& io, std::string_view body, std::string_view expr) {
    auto jq = find_executable("jq");
    if (!jq) return fail(jq.error().wrap("--jq requires jq on $PATH"));
    Command cmd;
    cmd.program = *jq;
    cmd.args = pkg::cmdutil::jq_args(expr);
    cmd.in = stdio::Bytes{body};
    cmd.out = sinkFor(io.out, io.out_fd);
    cmd.err = sinkFor(io.err_out, io.err_fd);
    // Like the request before it, jq is left to finish on its own; only the
    // HTTP transfer answers to Ctrl-C.
    return run(Context::background(), cmd);
}

Status writeOutput(const pkg::iostreams::IOStreams& io, std::string_view body,
                   std::string_view jq_expr, Pretty pretty) {
    if (!jq_expr.empty()) return runJQ(io, body, jq_expr);
    if (body.empty()) return {};
    if (pretty == Pretty::yes) {
        if (auto parsed = pkg::jsonio::parse_json(body)) {
            // A value the writer cannot express (1e400 read as infinity)
            // falls through to the raw bytes.
            if (auto text = pkg::jsonio::encode(*parsed, pkg::jsonio::Layout::indented)) {
                text->push_back('\n');
                return writeBytes(io, *text);
            }
        }
    }
    QUON_TRY(writeBytes(io, body));
    if (!body.ends_with('\n')) QUON_TRY(writeBytes(io, "\n"));
    return {};
}

Status statusToExit(int status) {
    if (status >= 200 && status <= 299) return {};
    return fail(
        Error(fmt::format("server returned {}", status), ErrorId::none, status >= 500 ? 2 : 1));
}

} // namespace quon::cmd::api
