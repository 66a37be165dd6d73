#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

// Ids typed on the command line, and the paths they reach.
namespace quon::pkg::cmdutil {

enum class IdRange { any, positive };
// Whether the parser's own reason follows the message
// ("invalid call ID \"x\": strconv.ParseInt: parsing \"x\": invalid syntax").
enum class IdReason { hidden, shown };

// How one kind of numeric id is checked and refused. `message` holds "{}"
// where the id goes as typed, quoted, or no "{}" at all.
struct IdRule {
    IdRange range = IdRange::any;
    std::string_view message;
    IdReason reason = IdReason::hidden;
};

// The refusals, side by side: each command keeps the wording users know.
inline constexpr IdRule kCallID{IdRange::any, "invalid call ID {}", IdReason::shown};
inline constexpr IdRule kCampaignID{IdRange::any, "invalid campaign id {}"};
inline constexpr IdRule kPositiveCampaignID{IdRange::positive,
                                            "campaign id must be a positive integer, got {}"};
// The analytics and SMS commands name no id in their refusal.
inline constexpr IdRule kTerseCampaignID{IdRange::positive, "campaign id must be positive integer"};
inline constexpr IdRule kContactID{IdRange::positive,
                                   "contact id must be a positive integer, got {}"};
inline constexpr IdRule kDatabaseID{IdRange::positive, "db id must be a positive integer, got {}"};
inline constexpr IdRule kFlowID{IdRange::positive, "flow id must be a positive integer, got {}"};

// A numeric id as typed: an optional sign and base-10 digits only, within
// 64 bits ("010" is ten); anything else, a trailing letter or blank
// included, is nullopt, and so is an id below 1 where `range` is positive.
std::optional<std::int64_t> ParseID(std::string_view text, IdRange range = IdRange::any);

// ParseID with the rule's refusal.
Result<std::int64_t> ParseID(std::string_view text, const IdRule& rule);

// `base` + "/" + the typed text id as one escaped path segment + `suffix`:
// "/", "?", "#", "%" or ".." in the id cannot leave the endpoint.
std::string IdPath(std::string_view base, std::string_view id, std::string_view suffix = {});

} // namespace quon::pkg::cmdutil
