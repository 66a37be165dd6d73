#pragma once

#include <string>
#include <string_view>

namespace quon::pkg::http {

// What the debug log shows in place of a secret.
inline constexpr std::string_view kRedacted = "[redacted]";

// Whether a header carries credentials: Authorization, Proxy-Authorization,
// Cookie and Set-Cookie, in any case.
bool IsSecretHeader(std::string_view name);

// Whether a JSON member or form field holds a secret of the sign-in flow:
// access_token, refresh_token, code, code_verifier, client_secret.
bool IsSecretField(std::string_view name);

// JSON text with the value of every secret member, at any depth, replaced by
// "[redacted]"; an empty string and null stay visible (they are no secret,
// and an empty refresh token is worth seeing). The text is read
// token by token, not parsed, so it works on invalid JSON and on a body cut
// short, where a secret value that runs to the end of the text is redacted
// as far as it goes. Text that holds no `"name":` of a secret comes back
// unchanged, so any text body may pass through.
std::string RedactJSON(std::string_view text);

// Form-encoded text ("code=x&state=y", a URL's query) with the value of every
// secret field replaced by "[redacted]".
std::string RedactForm(std::string_view text);

// A URL or a request target with the secret fields of its query redacted.
std::string RedactURL(std::string_view url);

} // namespace quon::pkg::http
