/*
 * Writes a Token as a JSON object and reads one back from a parsed nlohmann::json value. Times go
 * through the RFC 3339 helpers, so the zero time round-trips as its own text.
 */
#include "pkg/tokenstore/json_text.hpp"

#include <optional>

#include "pkg/tokenstore/rfc3339.hpp"

namespace quon::pkg::tokenstore {

// Every member is written even when it is empty, so a reader always finds all four keys.
void writeToken(jsonio::Writer& w, const Token& token) {
    w.begin_object();
    w.key("access_token");
    w.string(token.access_token);
    w.key("refresh_token");
    w.string(token.refresh_token);
    w.key("expires_at");
    w.string(FormatRFC3339(token.expires_at));
    w.key("scope");
    w.string(token.scope);
    w.end_object();
}

// A JSON null gives a default Token rather than an error; any other non-object fails with the JSON
// type's name.
Result<Token> tokenFromValue(const nlohmann::json& value) {
    Token token;
    if (value.is_null()) return token;
    if (!value.is_object()) return fail("cannot unmarshal {} into a token", value.type_name());
    // A missing or null member leaves the field empty.
    auto text = [&](const char* key) -> Result<std::optional<std::string>> {
        auto it = value.find(key);
        if (it == value.end() || it->is_null()) return std::nullopt;
        if (!it->is_string())
            return fail("cannot unmarshal {} into token field {} of type string", it->type_name(),
                        key);
        return it->get<std::string>();
    };
    if (auto v = QUON_TRY(text("access_token"))) token.access_token = std::move(*v);
    if (auto v = QUON_TRY(text("refresh_token"))) token.refresh_token = std::move(*v);
    // A present expires_at that is not valid RFC 3339 fails the whole token instead of being left
    // empty.
    if (auto v = QUON_TRY(text("expires_at"))) token.expires_at = QUON_TRY(ParseRFC3339(*v));
    if (auto v = QUON_TRY(text("scope"))) token.scope = std::move(*v);
    return token;
}

} // namespace quon::pkg::tokenstore
