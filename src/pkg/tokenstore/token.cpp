#include "pkg/tokenstore/token.hpp"

#include "pkg/tokenstore/json_text.hpp"

namespace quon::pkg::tokenstore {

bool Token::Expired(TimePoint now) const {
    if (expires_at == kZeroTime) return true;
    return now + std::chrono::seconds(30) > expires_at;
}

bool Expired(const Token* token, TimePoint now) {
    return token == nullptr || token->Expired(now);
}

std::string ToJSON(const Token& token) {
    std::string out;
    appendToken(out, token, -1);
    return out;
}

Result<Token> ParseToken(std::string_view text) {
    return tokenFromValue(QUON_TRY(parseJSON(text)));
}

} // namespace quon::pkg::tokenstore
