#include "cmd/api/stream.hpp"

#include "cmd/api/output.hpp"

namespace quon::cmd::api {

pkg::http::BodySink StreamedOutput::sink() {
    return [this](int status, std::string_view chunk) -> Status {
        bool success = status >= 200 && status <= 299;
        if (chunk.empty() || (silent_ == Silent::yes && success)) return {};
        if (auto st = writeBytes(io_, chunk); !st) {
            write_error_ = st.error();
            return st;
        }
        last_ = chunk.back();
        return {};
    };
}

Status StreamedOutput::finish() {
    if (last_ == '\n') return {};
    last_ = '\n';
    return writeBytes(io_, "\n");
}

} // namespace quon::cmd::api
