#include "pkg/oauth/pkce.hpp"

#include <array>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace quon::pkg::oauth {

namespace {

std::string base64url(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

template <size_t N> Result<std::string> random_text() {
    std::array<unsigned char, N> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        return fail("{}", reason);
    }
    return base64url(bytes.data(), bytes.size());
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
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url(digest.data(), digest.size());
}

} // namespace quon::pkg::oauth
