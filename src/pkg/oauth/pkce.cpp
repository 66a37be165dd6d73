/*
 * Produces the PKCE verifier and the anti-forgery state from OpenSSL's random generator, and
 * derives the S256 challenge as the SHA-256 of the verifier; all three are base64url text.
 */
#include "pkg/oauth/pkce.hpp"

#include "base/base64url.hpp"

#include <array>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace quon::pkg::oauth {

namespace {

// When RAND_bytes fails, returns OpenSSL's queued error text instead of encoding the zero-filled
// buffer.
template <size_t N> Result<std::string> random_text() {
    std::array<unsigned char, N> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        return fail("{}", reason);
    }
    return base64url_encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

Result<std::string> GenerateVerifier() {
    return wrap_error(random_text<32>(), "rand verifier");
}

Result<std::string> GenerateState() {
    return wrap_error(random_text<16>(), "rand state");
}

std::string Challenge(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    // Hashes the verifier's exact characters, so only that same text reproduces the challenge.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url_encode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

} // namespace quon::pkg::oauth
