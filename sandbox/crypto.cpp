/*
 * Wraps OpenSSL for SHA-256, HMAC-SHA-256, random bytes and a comparison whose time does not
 * depend on where the bytes differ, and adds unpadded base64url coding, random tokens and random
 * version 4 UUIDs. Digests and MACs come back as raw bytes in a std::string, not as hex. Tokens
 * are random bytes run through base64url_encode, and UUIDs are random bytes with their version and
 * variant bits set.
 */
#include "sandbox/crypto.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace quon::sandbox {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int decode_char(char c) {
    auto pos = alphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

} // namespace

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    // This is ceil(4n/3): each 3 bytes become 4 characters, with no '=' padding.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(acc >> bits) & 0x3f]);
        }
    }
    // Leftover bits are padded with zeros into a final character; one byte gives 6 bits, then 2
    // bits padded to 6, so two characters.
    if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 0x3f]);
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One leftover character carries only 6 bits, too few for a byte; "QQ" gives 12 bits, which is
    // one byte, and its last 4 bits are dropped.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = decode_char(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

std::string sha256(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    // The result is the 32 raw digest bytes.
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string hmac_sha256(std::string_view key, std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mac.data(), &len);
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
    // Marks the bytes as a random, version 4 UUID with the standard variant bits 10 in byte 8.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    std::string hex;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) hex.push_back('-');
        hex += fmt::format("{:02x}", static_cast<unsigned char>(b[i]));
    }
    return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Sizes are compared first, so CRYPTO_memcmp runs only on inputs of equal length.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace quon::sandbox
