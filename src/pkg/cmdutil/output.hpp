#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"

namespace quon::pkg::cmdutil {

// Fails with the install hint when jq is not on PATH.
Status jq_available();
bool is_blank(std::string_view s);

// jq's arguments for a filter expression: the expression alone, with a
// blank in front when it begins with "-" so that jq reads it as a filter and
// not as an option (jq 1.6 takes no "--" before the filter).
std::vector<std::string> jq_args(std::string_view expr);

// Runs `jq EXPR` (looked up on PATH, no shell) with `json` on its standard
// input and the command's output and error streams as its own; it is killed
// when `ctx` is cancelled. A failure reads "jq: exit status 5".
Status PipeJSONToJq(const Context& ctx, const iostreams::IOStreams& io, std::string_view json,
                    std::string_view expr);

// Encodes any record or decoded value as compact JSON and filters it through jq.
template <class T>
Status PipeToJq(const Context& ctx, const iostreams::IOStreams& io, const T& value,
                std::string_view expr) {
    QUON_TRY(jq_available());
    std::string json =
        QUON_TRY(wrap_error(record::Marshal(value, jsonio::Layout::compact), "marshal for jq"));
    return PipeJSONToJq(ctx, io, json, expr);
}

// jq when the expression holds more than white space, indented JSON otherwise.
template <class T>
Status MaybeJSON(const Context& ctx, const iostreams::IOStreams& io, const T& value,
                 std::string_view expr) {
    if (is_blank(expr)) return PrintJSON(io, value);
    return PipeToJq(ctx, io, value, expr);
}

} // namespace quon::pkg::cmdutil
