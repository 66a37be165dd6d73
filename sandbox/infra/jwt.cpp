/*
 * Issues and checks compact HS256 JWTs. sign builds header.payload in base64url and appends an
 * HMAC-SHA256 of that text under the signer's key. verify reverses this, checking the signature
 * before it reads any decoded part. split and decode_object serve both verify and peek_token_id,
 * which reads the payload without the key.
 */
#include "sandbox/infra/jwt.hpp"

#include "sandbox/infra/crypto.hpp"

namespace quon::sandbox {

namespace {

struct Parts {
    std::string_view header, payload, signature;
};

std::optional<Parts> split(std::string_view token) {
    auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = token.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // A third dot rejects the token, so only exactly three parts are accepted, any of which may be
    // empty.
    if (token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1),
                 token.substr(second + 1)};
}

std::optional<nlohmann::json> decode_object(std::string_view piece) {
    auto bytes = base64url_decode(piece);
    if (!bytes) return std::nullopt;
    auto value = nlohmann::json::parse(*bytes, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

} // namespace

TokenSigner::TokenSigner() : key_(random_bytes(32)) {}

std::string TokenSigner::sign(const nlohmann::ordered_json& claims) const {
    // The header never changes, so it is encoded once and reused by every sign call.
    static const std::string header =
        base64url_encode(nlohmann::ordered_json{{"alg", "HS256"}, {"typ", "JWT"}}.dump());
    auto signing_input = header + "." + base64url_encode(claims.dump());
    return signing_input + "." + base64url_encode(hmac_sha256(key_, signing_input));
}

std::optional<nlohmann::json> TokenSigner::verify(std::string_view token) const {
    auto parts = split(token);
    if (!parts) return std::nullopt;
    // The signed text is the token's own prefix up to, but not including, the second dot, so the
    // MAC covers the bytes exactly as sent rather than a re-encoding.
    auto signing_input = token.substr(0, parts->header.size() + 1 + parts->payload.size());
    auto signature = base64url_decode(parts->signature);
    if (!signature || !constant_time_equal(*signature, hmac_sha256(key_, signing_input))) {
        return std::nullopt;
    }
    auto header = decode_object(parts->header);
    // The header is decoded only after the MAC matches; a header without alg, or with any alg but
    // HS256, is refused even then.
    if (!header || header->value("alg", "") != "HS256") return std::nullopt;
    return decode_object(parts->payload);
}

std::optional<std::string> peek_token_id(std::string_view token) {
    auto parts = split(token);
    if (!parts) return std::nullopt;
    auto claims = decode_object(parts->payload);
    if (!claims) return std::nullopt;
    auto jti = claims->find("jti");
    if (jti == claims->end() || !jti->is_string()) return std::nullopt;
    return jti->get<std::string>();
}

} // namespace quon::sandbox
