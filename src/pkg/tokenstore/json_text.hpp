#pragma once

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/tokenstore/token.hpp"

// JSON reading and writing of tokens shared by the keyring entry and auth.json.
namespace quon::pkg::tokenstore {

// Writes the token object with every member, in the order access_token,
// refresh_token, expires_at, scope.
void writeToken(jsonio::Writer& w, const Token& token);

Result<Token> tokenFromValue(const nlohmann::json& value);

} // namespace quon::pkg::tokenstore
