/*
 * Wraps OpenSSL digests and randomness as raw byte strings. random_token and random_uuid build
 * text forms on top of random_bytes.
 */
#include "sandbox/infra/crypto.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace quon::sandbox {

std::string sha256(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string hmac_sha256(std::string_view key, std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mac.data(), &len);
    // HMAC sets len to the digest size (32 for SHA-256), so only that much of the EVP_MAX_MD_SIZE
    // buffer is returned.
    return {reinterpret_cast<const char*>(mac.data()), len};
}

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    // RAND_bytes only fails when the OS offers no entropy; nothing sensible
    // can run then, and a predictable token would be worse than stopping.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        std::abort();
    }
    return out;
}

std::string random_token(std::size_t n) {
    return base64url_encode(random_bytes(n));
}

std::string random_uuid() {
    auto b = random_bytes(16);
    // The high nibble of byte 6 becomes 4, the UUID version.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become 10, the RFC 4122 variant.
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    std::string hex;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // dashes make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) hex.push_back('-');
        hex += fmt::format("{:02x}", static_cast<unsigned char>(b[i]));
    }
    return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Differing lengths return at once, so only the length, not the position of a difference, can
    // leak.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace quon::sandbox
