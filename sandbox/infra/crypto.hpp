#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/base64url.hpp"

namespace quon::sandbox {

using quon::base64url_encode;
// Accepts input with or without "=" padding; nullopt on any other character.
inline std::optional<std::string> base64url_decode(std::string_view text) {
    return quon::base64url_decode(text, Padding::optional);
}

std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view bytes);

// Bytes from the OS's cryptographically secure source.
std::string random_bytes(std::size_t n);
// A URL-safe random text carrying `n` random bytes.
std::string random_token(std::size_t n);
// A random (version 4) UUID in its 36-character text form.
std::string random_uuid();

// Compares without leaking the position of the first difference.
bool constant_time_equal(std::string_view a, std::string_view b);

} // namespace quon::sandbox
