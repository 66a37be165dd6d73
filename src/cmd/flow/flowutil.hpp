#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/http/path.hpp"
#include "pkg/iostreams/iostreams.hpp"
#include "pkg/record/record.hpp"

// Cells, time texts and plumbing shared by the flow commands.
namespace quon::cmd::flow {

using pkg::record::Timestamp;
using Clock = std::chrono::system_clock;

using pkg::cmdutil::CheckMark;
using pkg::cmdutil::ClientFrom;
using pkg::cmdutil::ClientMaker;
using pkg::cmdutil::NewCmdFetch;
using pkg::http::PathEscape;

// Indented JSON and a line feed: records in member order, generic objects
// sorted by key.
template <class T> Status PrintJSON(std::ostream& out, const T& value) {
    auto text = QUON_TRY(pkg::record::Marshal(value, pkg::jsonio::Layout::indented));
    text.push_back('\n');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return fail("write output: stream error");
    return {};
}

// "1 minute", "3 minutes".
std::string plural(std::int64_t n, std::string_view unit);
// "just now", "5 minutes ago", "2 hours ago", "3 days ago", "1 month ago",
// "2 years ago"; "-" for the zero time, "just now" for the future.
std::string Humanise(const Timestamp& t, Clock::time_point now);
std::string Humanise(const Timestamp& t);
// 1234567 -> "1,234,567".
std::string Comma(std::int64_t n);
// RFC 3339, "YYYY-MM-DD HH:MM:SS" (UTC) or "YYYY-MM-DD" (midnight UTC); the
// zero time for anything else.
Timestamp ParseTime(std::string_view text);
// "2m 05s", "90m 00s"; a negative duration counts as zero.
std::string FormatDuration(std::chrono::seconds d);
// The status coloured by the flow meaning of the word (exact match).
std::string ColourStatus(const pkg::iostreams::IOStreams& io, std::string_view status);
// At most n characters, the last one "…" when the text was cut.
std::string Truncate(std::string_view text, std::size_t n);
// An optional text that is present and not empty.
inline bool Given(const std::optional<std::string>& text) {
    return text && !text->empty();
}
// Server text for a table cell or a sheet line: control characters shown.
std::string Safe(std::string_view text);

// One API call whose answer is decoded into a record or a generic value.
template <class T>
Result<T> Call(const Context& ctx, pkg::apiclient::Client& client, std::string_view method,
               std::string_view path) {
    nlohmann::json answer;
    QUON_TRY(client.DoJSON(ctx, method, path, nullptr, &answer));
    return wrap_error(pkg::record::decode_as<T>(answer), "apiclient: decode response");
}

} // namespace quon::cmd::flow
