#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pkg/tokenstore/token.hpp"

// JSON reading and writing of tokens shared by the keyring entry and auth.json.
namespace quon::pkg::tokenstore {

// Appends `s` as a JSON string. <, > and & are escaped so the text is safe
// inside HTML; invalid UTF-8 becomes U+FFFD so the output is always valid.
void appendQuoted(std::string& out, std::string_view s);

// Appends the token object; `indent` < 0 gives the compact form, otherwise
// members go one per line indented by `indent` + 2 spaces.
void appendToken(std::string& out, const Token& token, int indent);

Result<Token> tokenFromValue(const nlohmann::json& value);

// Parses one JSON document; failures carry nlohmann's message.
Result<nlohmann::json> parseJSON(std::string_view text);

} // namespace quon::pkg::tokenstore
