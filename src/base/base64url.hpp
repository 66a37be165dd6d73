#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quon {

// base64url (RFC 4648 section 5) without "=" padding.
std::string base64url_encode(std::string_view bytes);

enum class Padding {
    none,     // no "=" may appear
    required, // the length is a multiple of four, "=" filling the last group
    optional, // trailing "=" are ignored
};

// nullopt for characters outside the alphabet or an impossible length.
// Unused low bits of the last character are not checked.
std::optional<std::string> base64url_decode(std::string_view text, Padding padding);

} // namespace quon
