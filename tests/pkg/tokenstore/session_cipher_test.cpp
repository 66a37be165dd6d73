#include "pkg/tokenstore/session_cipher.hpp"

#include <openssl/bn.h>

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
