#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// Cell shorteners and the --vars parser of the webhook commands.
namespace quon::cmd::webhook {

// The text when it has at most `max_bytes` bytes; otherwise its longest
// prefix of at most max_bytes - 1 bytes that ends between two characters,
// followed by "…". A character is never split.
std::string Truncate(std::string_view text, std::size_t max_bytes);

// A trigger URL of at most 50 bytes unchanged; a longer one as its first 23
// and its last 24 bytes around "...", each part giving up a character the
// cut would split.
std::string TruncateMid(std::string_view url);

// KEY=VAL items into a map: the value is everything after the first "="
// (it may be empty or hold more "="); a later key wins. An item without "="
// or with an empty key fails with "--vars \"ITEM\": expected KEY=VAL".
Result<std::map<std::string, std::string>> ParseVars(const std::vector<std::string>& items);

} // namespace quon::cmd::webhook
