#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::oauth {

// PKCE (RFC 7636) values of one sign-in. All three are base64url without
// padding.

// 32 random bytes: always 43 characters.
Result<std::string> GenerateVerifier();

// The S256 challenge of `verifier`: always 43 characters.
std::string Challenge(std::string_view verifier);

// 16 random bytes for the anti-forgery `state`: always 22 characters.
Result<std::string> GenerateState();

} // namespace quon::pkg::oauth
