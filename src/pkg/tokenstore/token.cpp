/*
 * Decides whether a token has expired, 30 seconds early, and turns tokens into compact JSON text
 * and back through the jsonio writer and parser.
 */
#include "pkg/tokenstore/token.hpp"

#include "pkg/jsonio/parse.hpp"
#include "pkg/tokenstore/json_text.hpp"

namespace quon::pkg::tokenstore {

bool Token::Expired(TimePoint now) const {
    // A zero expiry time counts as already expired.
    if (expires_at == kZeroTime) return true;
    // Expiring at 60 s, a token is expired from 31 s onward, since 31 + 30 > 60.
    return now + std::chrono::seconds(30) > expires_at;
}

bool Expired(const Token* token, TimePoint now) {
    return token == nullptr || token->Expired(now);
}

std::string ToJSON(const Token& token) {
    std::string out;
    jsonio::Writer w(out, jsonio::Layout::compact);
    writeToken(w, token);
    return out;
}

Result<Token> ParseToken(std::string_view text) {
    return tokenFromValue(QUON_TRY(jsonio::parse_json(text)));
}

} // namespace quon::pkg::tokenstore
