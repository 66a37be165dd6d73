#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pkg/tokenstore/token.hpp"

// auth.json, the file tokens go to when the keyring cannot be used.
namespace quon::pkg::tokenstore {

// Members sorted by key in byte order.
using TokenMap = std::map<std::string, Token, std::less<>>;

// Dir() of the configuration plus "auth.json".
Result<std::string> fallbackPath();
// fallbackPath(), or "<unknown>" for messages.
std::string mustFallbackPath();

// An empty text is an empty map.
Result<TokenMap> parseTokenMap(std::string_view text);
// Two-space indentation, no trailing newline.
std::string formatTokenMap(const TokenMap& tokens);

// Replaces `path` through `path`.tmp (mode 0600) and a rename, so the file is
// never half-written. The caller holds the lock of `path`.
Status writeTokenMap(const std::string& path, const TokenMap& tokens);

// Each reads, changes and writes auth.json under an exclusive lock on
// auth.json.lock, so parallel runs lose none of each other's tokens.
Status storeInFile(std::string_view key, const Token& token);
Status removeFromFile(std::string_view key);

} // namespace quon::pkg::tokenstore
