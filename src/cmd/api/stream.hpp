#pragma once

#include <optional>

#include "base/error.hpp"
#include "cmd/api/paginate.hpp"
#include "pkg/http/http.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::cmd::api {

// Prints an answer to standard output while it arrives, for piped output
// without --jq: the bytes writeOutput would print for it (the body as it
// came, plus a line feed when it does not end with one), without ever
// holding the body, so an answer of any size passes through. When silent, a
// 2xx body is dropped.
class StreamedOutput {
  public:
    StreamedOutput(const pkg::iostreams::IOStreams& io, Silent silent) : io_(io), silent_(silent) {}

    // Takes the answer's pieces; hand it to the request.
    pkg::http::BodySink sink();
    // After a complete answer: the final line feed.
    Status finish();
    // A failed write to standard output, which also stopped the transfer.
    const std::optional<Error>& write_error() const { return write_error_; }

  private:
    const pkg::iostreams::IOStreams& io_;
    Silent silent_;
    bool success_ = false;
    char last_ = '\n'; // nothing written yet needs no line feed
    std::optional<Error> write_error_;
};

} // namespace quon::cmd::api
