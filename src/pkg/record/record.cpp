/*
 * Writes a timestamp as RFC 3339 text, or fails the writer with the formatting error's message.
 */
#include "pkg/record/record.hpp"

namespace quon::pkg::record {

void encode_timestamp(jsonio::Writer& w, const Timestamp& t) {
    auto text = format_rfc3339(t);
    if (!text) {
        w.unsupported(text.error().message());
        return;
    }
    w.string(*text);
}

} // namespace quon::pkg::record
