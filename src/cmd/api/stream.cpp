/*
 * StreamedOutput passes a response body straight to the output through a BodySink as it arrives.
 * It then makes sure the output ends in a newline. accept records whether the status was a
 * success. write forwards each chunk, remembering its last byte and any write error. finish,
 * called once the body is done, adds a newline only when the last byte written was not one.
 */
#include "cmd/api/stream.hpp"

#include "cmd/api/output.hpp"

namespace quon::cmd::api {

pkg::http::BodySink StreamedOutput::sink() {
    pkg::http::BodySink sink;
    // Every answer's body is passed on, whatever its status.
    sink.accept = [this](int status, const pkg::http::Headers&) {
        success_ = status >= 200 && status <= 299;
        // Returning true accepts the body of every status.
        return true;
    };
    sink.write = [this](std::string_view chunk) -> Status {
        // Silent mode drops only successful bodies; error bodies are still printed.
        if (chunk.empty() || (silent_ == Silent::yes && success_)) return {};
        if (auto st = writeBytes(io_, chunk); !st) {
            write_error_ = st.error();
            return st;
        }
        // The last byte decides whether finish must add a newline.
        last_ = chunk.back();
        return {};
    };
    return sink;
}

Status StreamedOutput::finish() {
    // A second call finds '\n' and writes nothing more.
    if (last_ == '\n') return {};
    last_ = '\n';
    return writeBytes(io_, "\n");
}

} // namespace quon::cmd::api
