#include "pkg/tokenstore/session_cipher.hpp"

#include <array>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

namespace quon::pkg::tokenstore {

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using BigNum = Owned<BIGNUM, BN_free>;
using PKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using PKeyCtx = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using ParamBuild = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;
using Kdf = Owned<EVP_KDF, EVP_KDF_free>;
using KdfCtx = Owned<EVP_KDF_CTX, EVP_KDF_CTX_free>;
using CipherCtx = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

constexpr size_t kKeySize = 16;
constexpr size_t kBlockSize = 16;

std::unexpected<Error> cryptoError(std::string_view what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fail("keyring session: {} failed", what);
    return fail("keyring session: {}: {}", what, ERR_reason_error_string(code));
}

// A DH key of the RFC 2409 1024-bit group; with `public_value` a peer's
// public key, without it domain parameters to generate a key from.
Result<PKey> groupKey(const BIGNUM* public_value) {
    BigNum p(BN_get_rfc2409_prime_1024(nullptr));
    BigNum g(BN_new());
    ParamBuild build(OSSL_PARAM_BLD_new());
    if (!p || !g || !build || !BN_set_word(g.get(), 2) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_P, p.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_G, g.get()) ||
        (public_value != nullptr &&
         !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_value)))
        return cryptoError("DH parameters");
    Params params(OSSL_PARAM_BLD_to_param(build.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key,
                          public_value != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                          params.get()) <= 0)
        return cryptoError("DH key");
    return PKey(key);
}

} // namespace

struct SessionCipher::Keys {
    ~Keys() { OPENSSL_cleanse(aes.data(), aes.size()); }
    PKey own;
    std::array<std::uint8_t, kKeySize> aes{};
    bool agreed = false;
};

SessionCipher::SessionCipher(std::unique_ptr<Keys> keys, Bytes public_key)
    : keys_(std::move(keys)), public_key_(std::move(public_key)) {}
SessionCipher::SessionCipher(SessionCipher&&) noexcept = default;
SessionCipher& SessionCipher::operator=(SessionCipher&&) noexcept = default;
SessionCipher::~SessionCipher() = default;

Result<SessionCipher> SessionCipher::generate() {
    PKey domain = QUON_TRY(groupKey(nullptr));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, domain.get(), nullptr));
    EVP_PKEY* own = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_generate(ctx.get(), &own) <= 0)
        return cryptoError("DH key generation");
    auto keys = std::make_unique<Keys>();
    keys->own.reset(own);
    BIGNUM* raw = nullptr;
    if (!EVP_PKEY_get_bn_param(own, OSSL_PKEY_PARAM_PUB_KEY, &raw))
        return cryptoError("DH public key");
    BigNum pub(raw);
    Bytes public_key(static_cast<size_t>(BN_num_bytes(pub.get())));
    BN_bn2bin(pub.get(), public_key.data());
    return SessionCipher(std::move(keys), std::move(public_key));
}

Status SessionCipher::agree(std::span<const std::uint8_t> peer_public) {
    BigNum value(BN_bin2bn(peer_public.data(), static_cast<int>(peer_public.size()), nullptr));
    if (!value) return cryptoError("peer public key");
    PKey peer = QUON_TRY(groupKey(value.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, keys_->own.get(), nullptr));
    size_t size = 0;
    // The shared secret keeps the full width of the prime, leading zeros
    // included, as the service computes it.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1) <= 0 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &size) <= 0)
        return cryptoError("DH agreement");
    Bytes shared(size);
    if (EVP_PKEY_derive(ctx.get(), shared.data(), &size) <= 0) return cryptoError("DH agreement");
    shared.resize(size);

    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    KdfCtx kctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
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
    if (RAND_bytes(out.iv.data(), static_cast<int>(kBlockSize)) != 1)
        return cryptoError("random IV");
    out.ciphertext.resize(plain.size() + kBlockSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, keys_->aes.data(),
                           out.iv.data()) != 1 ||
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
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, keys_->aes.data(), iv.data()) !=
            1 ||
        EVP_DecryptUpdate(ctx.get(), out, &n, ciphertext.data(),
                          static_cast<int>(ciphertext.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) != 1)
        return cryptoError("decrypt");
    plain.resize(static_cast<size_t>(n + tail));
    return plain;
}

} // namespace quon::pkg::tokenstore
