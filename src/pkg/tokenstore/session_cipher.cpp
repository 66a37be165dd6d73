#include "pkg/tokenstore/session_cipher.hpp"

#include <array>
#include <cerrno>
#include <optional>
#include <sys/random.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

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
using Kdf = Owned<EVP_KDF, EVP_KDF_free>;
using KdfCtx = Owned<EVP_KDF_CTX, EVP_KDF_CTX_free>;
using Cipher = Owned<EVP_CIPHER, EVP_CIPHER_free>;
using CipherCtx = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

constexpr size_t kKeySize = 16;
constexpr size_t kBlockSize = 16;
constexpr size_t kPrimeBytes = 128;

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

// HKDF and AES-128-CBC, fetched once.
struct Algorithms {
    Kdf hkdf;
    Cipher aes;
};

Result<Algorithms> fetchAlgorithms() {
    Algorithms a{Kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr)),
                 Cipher(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr))};
    if (!a.hkdf || !a.aes) return cryptoError("HKDF and AES");
    return a;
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
    std::optional<Algorithms> algorithms;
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
    // A private exponent below 2^1023, so below the prime, and above 1.
    std::array<std::uint8_t, kPrimeBytes> random{};
    do {
        QUON_TRY(randomBytes(random));
        random[0] &= 0x7f;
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

Status SessionCipher::prepare() {
    if (!keys_->algorithms) keys_->algorithms = QUON_TRY(fetchAlgorithms());
    return {};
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

    QUON_TRY(prepare());
    KdfCtx kctx(EVP_KDF_CTX_new(keys_->algorithms->hkdf.get()));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, shared.data(), shared.size()),
        OSSL_PARAM_construct_end(),
    };
    int derived = kctx ? EVP_KDF_derive(kctx.get(), keys_->aes.data(), kKeySize, params) : 0;
    OPENSSL_cleanse(shared.data(), shared.size());
    if (derived <= 0) return cryptoError("HKDF");
    keys_->agreed = true;
    return {};
}

Result<Sealed> SessionCipher::seal(std::string_view plain) const {
    if (!keys_->agreed) return fail("keyring session: no session key");
    Sealed out;
    out.iv.resize(kBlockSize);
    QUON_TRY(randomBytes(out.iv));
    out.ciphertext.resize(plain.size() + kBlockSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    if (!ctx ||
        EVP_EncryptInit_ex2(ctx.get(), keys_->algorithms->aes.get(), keys_->aes.data(),
                            out.iv.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.ciphertext.data(), &n,
                          reinterpret_cast<const std::uint8_t*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.ciphertext.data() + n, &tail) != 1)
        return cryptoError("encrypt");
    out.ciphertext.resize(static_cast<size_t>(n + tail));
    return out;
}

Result<std::string> SessionCipher::open(std::span<const std::uint8_t> iv,
                                        std::span<const std::uint8_t> ciphertext) const {
    if (!keys_->agreed) return fail("keyring session: no session key");
    if (iv.size() != kBlockSize) return fail("keyring session: IV of {} bytes", iv.size());
    std::string plain(ciphertext.size() + kBlockSize, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    if (!ctx ||
        EVP_DecryptInit_ex2(ctx.get(), keys_->algorithms->aes.get(), keys_->aes.data(), iv.data(),
                            nullptr) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &n, ciphertext.data(),
                          static_cast<int>(ciphertext.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) != 1)
        return cryptoError("decrypt");
    plain.resize(static_cast<size_t>(n + tail));
    return plain;
}

} // namespace quon::pkg::tokenstore
