/*
 * Sends JSON to an external jq process. PipeJSONToJq first checks that jq is on PATH and flushes
 * the command's buffered streams. It then runs jq with the JSON on its standard input and the
 * command's output and error streams as jq's own.
 */
#include "pkg/cmdutil/output.hpp"

#include <ostream>

#include "base/process.hpp"

namespace quon::pkg::cmdutil {

bool is_blank(std::string_view s) {
    return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

Status jq_available() {
    if (!find_executable("jq"))
        return fail("--jq requires the `jq` binary on PATH (install via your package manager)");
    return {};
}

std::vector<std::string> jq_args(std::string_view expr) {
    std::string filter(expr);
    if (filter.starts_with('-')) filter.insert(filter.begin(), ' ');
    return {filter};
}

Status PipeJSONToJq(const Context& ctx, const iostreams::IOStreams& io, std::string_view json,
                    std::string_view expr) {
    QUON_TRY(jq_available());
    // jq writes straight to our descriptors; what we buffered must come first.
    io.out->flush();
    io.err_out->flush();
    // A stream with a descriptor (fd 0 or above) is given to jq directly. One with a negative fd,
    // such as a buffer, has jq's output captured into the stream object.
    auto sink = [](std::ostream* stream, int fd) -> OutputSink {
        if (fd >= 0) return stdio::Fd{fd};
        return stdio::Capture{stream};
    };
    Command jq{"jq", jq_args(expr), stdio::Bytes{json}, sink(io.out, io.out_fd),
               sink(io.err_out, io.err_fd)};
    QUON_TRY(wrap_error(run(ctx, jq), "jq"));
    return {};
}

} // namespace quon::pkg::cmdutil
