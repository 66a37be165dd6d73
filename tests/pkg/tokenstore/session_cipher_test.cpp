#include "pkg/tokenstore/session_cipher.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <gtest/gtest.h>

namespace quon::pkg::tokenstore {
namespace {

// The prime of the group plus `delta`, big-endian.
Bytes primePlus(int delta) {
    BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
    if (delta < 0) BN_sub_word(p, static_cast<BN_ULONG>(-delta));
    if (delta > 0) BN_add_word(p, static_cast<BN_ULONG>(delta));
    Bytes out(static_cast<size_t>(BN_num_bytes(p)));
    BN_bn2bin(p, out.data());
    BN_free(p);
    return out;
}

TEST(SessionCipherTest, BothSidesAgreeOnOneKey) {
    auto ours = SessionCipher::generate();
    auto theirs = SessionCipher::generate();
    auto stranger = SessionCipher::generate();
    ASSERT_TRUE(ours && theirs && stranger);
    EXPECT_NE(ours->publicKey(), theirs->publicKey());
    ASSERT_TRUE(ours->agree(theirs->publicKey()));
    ASSERT_TRUE(theirs->agree(ours->publicKey()));
    ASSERT_TRUE(stranger->agree(theirs->publicKey()));

    auto sealed = theirs->seal(R"({"access_token":"t"})");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->iv.size(), 16u);
    EXPECT_EQ(ours->open(sealed->iv, sealed->ciphertext).value(), R"({"access_token":"t"})");
    // A session of another key pair cannot read it.
    auto other = stranger->open(sealed->iv, sealed->ciphertext);
    EXPECT_TRUE(!other || *other != R"({"access_token":"t"})");
}

// The service's side of the session as OpenSSL computes it: HKDF-SHA256 of
// the shared secret (no salt, no info) to an AES-128 key.
Bytes serviceKey(const Bytes& shared) {
    Bytes key(16);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    EXPECT_TRUE(ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 &&
                EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) == 1 &&
                EVP_PKEY_CTX_set1_hkdf_key(ctx, shared.data(), static_cast<int>(shared.size())) ==
                    1);
    std::size_t length = key.size();
    EXPECT_EQ(EVP_PKEY_derive(ctx, key.data(), &length), 1);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

Bytes aes128cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    Bytes out(in.size() + 16);
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt),
              1);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// Against a service whose public value is 2 the shared secret is our own
// public value, so an independent implementation can stand in for the
// service: what it seals we open, and the other way round, for secrets that
// end inside a block and on its edge.
TEST(SessionCipherTest, SpeaksTheServicesKeyDerivationAndPadding) {
    auto ours = SessionCipher::generate();
    ASSERT_TRUE(ours);
    ASSERT_TRUE(ours->agree(Bytes{2}));
    Bytes shared(128 - ours->publicKey().size(), 0);
    shared.insert(shared.end(), ours->publicKey().begin(), ours->publicKey().end());
    const Bytes key = serviceKey(shared);
    const Bytes iv(16, 0x5a);
    for (std::string plain : {std::string(R"({"access_token":"t"})"), std::string(32, 'x')}) {
        const Bytes sealed = aes128cbc(true, key, iv, Bytes(plain.begin(), plain.end()));
        EXPECT_EQ(ours->open(iv, sealed).value(), plain);

        auto back = ours->seal(plain);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->ciphertext.size() % 16, 0u);
        EXPECT_EQ(aes128cbc(false, key, back->iv, back->ciphertext),
                  Bytes(plain.begin(), plain.end()));
    }
    // A secret whose padding does not check out is refused, not cut short.
    Bytes unpadded = aes128cbc(true, key, iv, Bytes(16, 'x'));
    unpadded.resize(16);
    auto refused = ours->open(iv, unpadded);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "keyring session: decrypt: bad padding");
}

TEST(SessionCipherTest, RefusesPublicValuesThatForceTheSecret) {
    auto ours = SessionCipher::generate();
    ASSERT_TRUE(ours);
    for (const Bytes& peer : {Bytes{}, Bytes{1}, primePlus(-1), primePlus(0), primePlus(1)}) {
        auto agreed = ours->agree(peer);
        ASSERT_FALSE(agreed) << peer.size();
        EXPECT_EQ(agreed.error().message(),
                  "keyring session: the service's public key is out of range");
    }
    EXPECT_TRUE(ours->agree(Bytes{2}));
    EXPECT_TRUE(ours->agree(primePlus(-2)));
}

TEST(SessionCipherTest, NothingIsSealedBeforeTheKeyIsAgreed) {
    auto ours = SessionCipher::generate();
    ASSERT_TRUE(ours);
    EXPECT_FALSE(ours->seal("secret"));
    EXPECT_FALSE(ours->open(Bytes(16), Bytes(16)));
}

} // namespace
} // namespace quon::pkg::tokenstore
