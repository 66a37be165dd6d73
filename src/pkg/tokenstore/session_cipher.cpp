#include "pkg/tokenstore/session_cipher.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/random.h>

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/hkdf.h>
#include <nettle/hmac.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include "base/files.hpp"

namespace quon::pkg::tokenstore {

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using BigNum = Owned<BIGNUM, BN_free>;
using SecretNum = Owned<BIGNUM, BN_clear_free>;
using BigNumCtx = Owned<BN_CTX, BN_CTX_free>;

constexpr size_t kKeySize = AES128_KEY_SIZE;
constexpr size_t kBlockSize = AES_BLOCK_SIZE;
constexpr size_t kPrimeBytes = 128;
// The private exponent's length. The group offers about 80 bits of
// strength; 256 bits of exponent keep the exponent itself twice as hard to
// find as that (NIST SP 800-56A and RFC 7919 allow short exponents in
// safe-prime groups), and cost far less than a full-length one.
constexpr size_t kExponentBytes = 32;

std::unexpected<Error> cryptoError(std::string_view what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fail("keyring session: {} failed", what);
    return fail("keyring session: {}: {}", what, ERR_reason_error_string(code));
}

// From the kernel: the crypto library's own generator would first have to
// be set up, which costs a command more than the whole key pair.
Status randomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("keyring session: random bytes: {}", errno_text(errno));
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

// HKDF-SHA256 with no salt and no info. Nettle, unlike the OpenSSL 3 EVP
// interface, has nothing to load and look up before its first use.
std::array<std::uint8_t, kKeySize> hkdfSha256(std::span<const std::uint8_t> secret) {
    hmac_sha256_ctx mac;
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> prk{};
    hmac_sha256_set_key(&mac, 0, nullptr); // an empty salt: HashLen zero bytes
    hkdf_extract(&mac, reinterpret_cast<nettle_hash_update_func*>(hmac_sha256_update),
                 reinterpret_cast<nettle_hash_digest_func*>(hmac_sha256_digest), SHA256_DIGEST_SIZE,
                 secret.size(), secret.data(), prk.data());
    std::array<std::uint8_t, kKeySize> key{};
    hmac_sha256_set_key(&mac, prk.size(), prk.data());
    hkdf_expand(&mac, reinterpret_cast<nettle_hash_update_func*>(hmac_sha256_update),
                reinterpret_cast<nettle_hash_digest_func*>(hmac_sha256_digest), SHA256_DIGEST_SIZE,
                0, nullptr, key.size(), key.data());
    OPENSSL_cleanse(prk.data(), prk.size());
    OPENSSL_cleanse(&mac, sizeof mac);
    return key;
}

// base^exponent mod the RFC 2409 1024-bit prime, in constant time.
Result<BigNum> powerModPrime(const BIGNUM* base, BIGNUM* exponent) {
    BigNum p(BN_get_rfc2409_prime_1024(nullptr));
    BigNumCtx ctx(BN_CTX_new());
    BigNum out(BN_new());
    BN_set_flags(exponent, BN_FLG_CONSTTIME);
    if (!p || !ctx || !out ||
        !BN_mod_exp_mont_consttime(out.get(), base, exponent, p.get(), ctx.get(), nullptr))
        return cryptoError("DH");
    return out;
}

} // namespace

struct SessionCipher::Keys {
    ~Keys() { OPENSSL_cleanse(aes.data(), aes.size()); }
    SecretNum own;
    std::array<std::uint8_t, kKeySize> aes{};
    bool agreed = false;
};

SessionCipher::SessionCipher(std::unique_ptr<Keys> keys, Bytes public_key)
    : keys_(std::move(keys)), public_key_(std::move(public_key)) {}
SessionCipher::SessionCipher(SessionCipher&&) noexcept = default;
SessionCipher& SessionCipher::operator=(SessionCipher&&) noexcept = default;
SessionCipher::~SessionCipher() = default;

Result<SessionCipher> SessionCipher::generate() {
    auto keys = std::make_unique<Keys>();
    // A private exponent above 1.
    std::array<std::uint8_t, kExponentBytes> random{};
    do {
        QUON_TRY(randomBytes(random));
        keys->own.reset(BN_bin2bn(random.data(), static_cast<int>(random.size()), nullptr));
        OPENSSL_cleanse(random.data(), random.size());
        if (!keys->own) return cryptoError("DH key generation");
    } while (BN_num_bits(keys->own.get()) < 2);
    BigNum g(BN_new());
    if (!g || !BN_set_word(g.get(), 2)) return cryptoError("DH key generation");
    BigNum pub = QUON_TRY(powerModPrime(g.get(), keys->own.get()));
    Bytes public_key(static_cast<size_t>(BN_num_bytes(pub.get())));
    BN_bn2bin(pub.get(), public_key.data());
    return SessionCipher(std::move(keys), std::move(public_key));
}

Status SessionCipher::agree(std::span<const std::uint8_t> peer_public) {
    // Only 1 < peer < p - 1 is a key at all: the others force the secret.
    BigNum peer(BN_bin2bn(peer_public.data(), static_cast<int>(peer_public.size()), nullptr));
    BigNum highest(BN_get_rfc2409_prime_1024(nullptr));
    if (!peer || !highest || !BN_sub_word(highest.get(), 2)) return cryptoError("peer public key");
    if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), highest.get()) > 0)
        return fail("keyring session: the service's public key is out of range");
    BigNum secret = QUON_TRY(powerModPrime(peer.get(), keys_->own.get()));
    // The shared secret keeps the full width of the prime, leading zeros
    // included, as the service computes it.
    std::array<std::uint8_t, kPrimeBytes> shared{};
    BN_bn2binpad(secret.get(), shared.data(), static_cast<int>(shared.size()));
    BN_clear(secret.get());

    keys_->aes = hkdfSha256(shared);
    OPENSSL_cleanse(shared.data(), shared.size());
    keys_->agreed = true;
    return {};
}

Result<Sealed> SessionCipher::seal(std::string_view plain) const {
    if (!keys_->agreed) return fail("keyring session: no session key");
    Sealed out;
    out.iv.resize(kBlockSize);
    QUON_TRY(randomBytes(out.iv));
    // PKCS#7: one to a whole block of bytes, each holding their count.
    const std::size_t pad = kBlockSize - plain.size() % kBlockSize;
    Bytes padded(plain.begin(), plain.end());
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    aes128_ctx aes;
    aes128_set_encrypt_key(&aes, keys_->aes.data());
    std::array<std::uint8_t, kBlockSize> iv{};
    std::copy(out.iv.begin(), out.iv.end(), iv.begin());
    out.ciphertext.resize(padded.size());
    cbc_encrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), kBlockSize, iv.data(),
                padded.size(), out.ciphertext.data(), padded.data());
    OPENSSL_cleanse(padded.data(), padded.size());
    OPENSSL_cleanse(&aes, sizeof aes);
    return out;
}

Result<std::string> SessionCipher::open(std::span<const std::uint8_t> iv,
                                        std::span<const std::uint8_t> ciphertext) const {
    if (!keys_->agreed) return fail("keyring session: no session key");
    if (iv.size() != kBlockSize) return fail("keyring session: IV of {} bytes", iv.size());
    if (ciphertext.empty() || ciphertext.size() % kBlockSize != 0)
        return fail("keyring session: a secret of {} bytes is no whole number of blocks",
                    ciphertext.size());
    aes128_ctx aes;
    aes128_set_decrypt_key(&aes, keys_->aes.data());
    std::array<std::uint8_t, kBlockSize> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    std::string plain(ciphertext.size(), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
    cbc_decrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), kBlockSize,
                chain.data(), ciphertext.size(), out, ciphertext.data());
    OPENSSL_cleanse(&aes, sizeof aes);
    const std::uint8_t pad = out[plain.size() - 1];
    bool padded = pad >= 1 && pad <= kBlockSize;
    for (std::size_t i = 0; padded && i < pad; ++i)
        padded = out[plain.size() - 1 - i] == pad;
    if (!padded) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail("keyring session: decrypt: bad padding");
    }
    plain.resize(plain.size() - pad);
    return plain;
}

} // namespace quon::pkg::tokenstore
