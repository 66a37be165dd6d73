#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pkg/tokenstore/rfc3339.hpp"

namespace quon::pkg::tokenstore {

// The OAuth token kept for one API host.
struct Token {
    std::string access_token;
    std::string refresh_token; // may be empty
    TimePoint expires_at = kZeroTime;
    std::string scope; // scopes separated by single blanks

    // True when fewer than 30 seconds remain at `now`, or the expiry is unknown.
    bool Expired(TimePoint now = Clock::now()) const;

    bool operator==(const Token&) const = default;
};

// An absent token counts as expired.
bool Expired(const Token* token, TimePoint now = Clock::now());

// Compact JSON with every key, in the order access_token, refresh_token,
// expires_at, scope.
std::string ToJSON(const Token& token);

// Reads a JSON object into a Token; unknown keys are ignored, missing or null
// ones stay empty. Fails with the parser's message.
Result<Token> ParseToken(std::string_view text);

} // namespace quon::pkg::tokenstore
