#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "pkg/jsonio/writer.hpp"

// The request bodies of `campaigns create` and `campaigns update`: built
// from flags, or taken from a --from file.
namespace quon::cmd::campaigns {

// A body as it goes on the wire, and the value it holds (for the preview
// and the update diff).
struct Body {
    std::string text;
    nlohmann::json value;
};

// A body built from flags: keys sorted at every level.
Result<Body> BodyOf(nlohmann::json value);

// The campaign types the backend knows: promotion, transactional, operator.
bool ValidType(std::string_view type);

// Whether an invalid weekday's message lists the valid ones.
enum class WeekdayHint { plain, list_valid };

// "mon,Tue, fri" -> Monday, Tuesday, Friday: pieces trimmed and
// lower-cased, blanks skipped, repeats dropped, input order kept.
Result<std::vector<std::string>> ParseWeekdays(std::string_view text, WeekdayHint hint);

// The --from file as a body: one JSON object (or null), sent exactly as
// written apart from white space, so every number keeps its digits.
// Failures read "read --from file: ..." and "parse --from JSON: ...".
Result<Body> ReadFromFile(const std::string& path);
// The same for text already read.
Result<Body> BodyFromText(std::string_view text);

// An object body with "status": "paused" in place of any status it had.
Body WithPausedStatus(const Body& body);

// Valid JSON text written again in `layout`; strings, numbers and literals
// are copied byte for byte.
std::string Relayout(std::string_view json, pkg::jsonio::Layout layout);

} // namespace quon::cmd::campaigns
