#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quon::sandbox {

// Signs and checks HS256 JWTs with a key made fresh for every run, so tokens
// from an earlier run of the sandbox are never accepted.
class TokenSigner {
  public:
    TokenSigner();

    std::string sign(const nlohmann::ordered_json& claims) const;
    // The claims of a well-formed token with a valid signature.
    std::optional<nlohmann::json> verify(std::string_view token) const;

  private:
    std::string key_;
};

// The `jti` claim of a JWT-shaped text, read without checking the signature;
// used only to tell tokens apart in the request log.
std::optional<std::string> peek_token_id(std::string_view token);

} // namespace quon::sandbox
