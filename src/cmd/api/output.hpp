#pragma once

#include <string_view>

#include "base/error.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::cmd::api {

enum class Pretty { no, yes };

// Prints an answer body: through jq when `jq_expr` is set; re-indented with
// sorted keys when pretty and the body is JSON; otherwise the bytes as they
// came plus a final line feed if they lack one.
Status writeOutput(const pkg::iostreams::IOStreams& io, std::string_view body,
                   std::string_view jq_expr, Pretty pretty);

// Runs jq with the expression on the body, jq's output and errors going to
// the command's own streams.
Status runJQ(const pkg::iostreams::IOStreams& io, std::string_view body, std::string_view expr);

// No error for 2xx; otherwise "server returned N" carrying exit status 1
// (below 500) or 2 (500 and above).
Status statusToExit(int status);

// Writes bytes to standard output and reports a broken stream.
Status writeBytes(const pkg::iostreams::IOStreams& io, std::string_view bytes);

} // namespace quon::cmd::api
