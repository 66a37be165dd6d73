#pragma once

#include <ostream>

#include "base/error.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"

namespace quon::pkg::cmdutil {

// Writes any record or decoded value to standard output as two-space
// indented JSON and a line feed: records in their declared member order,
// generic objects sorted by key.
template <class T> Status PrintJSON(const iostreams::IOStreams& io, const T& value) {
    auto text = QUON_TRY(record::Marshal(value, jsonio::Layout::indented));
    text.push_back('\n');
    io.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    io.out->flush();
    if (!*io.out) return fail("write output: stream error");
    return {};
}

} // namespace quon::pkg::cmdutil
