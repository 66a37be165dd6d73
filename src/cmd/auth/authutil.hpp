#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "pkg/factory/factory.hpp"

namespace quon::cmd::auth {

// The payload of a JWT-shaped token as a JSON object: the second piece
// between dots, base64url without padding or, failing that, with padding.
// The signature is not checked; the claims only label what the user sees.
std::optional<nlohmann::json> JWTClaims(std::string_view token);

// The time left until `expires`, rounded to whole seconds, as 1h0m0s, 1m30s
// or 30s.
std::string FormatTimeLeft(std::chrono::system_clock::time_point expires,
                           std::chrono::system_clock::time_point now);

// The host a command works on: its own --host when given, else the
// configured one. Written as typed; the store key removes scheme and slashes.
Result<std::string> ChooseHost(pkg::factory::Factory& f, const std::string& flag_host);

} // namespace quon::cmd::auth
