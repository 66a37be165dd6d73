/*
 * Checks the PKCE helpers. Challenge is tested against the published verifier and challenge pair.
 * GenerateVerifier and GenerateState are tested over 200 draws for fixed length, unpadded
 * base64url text and no repeats.
 */
#include "pkg/oauth/pkce.hpp"

#include <set>

#include <gtest/gtest.h>

namespace quon::pkg::oauth {
namespace {

bool base64url_alphabet(const std::string& s) {
    return s.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(PkceTest, ChallengeMatchesRfc7636AppendixB) {
    EXPECT_EQ(Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PkceTest, RandomValuesHaveFixedLengthsUnpaddedAlphabetAndDiffer) {
    std::set<std::string> seen;
    // Enough draws that '-', '_' and every length-dependent padding case of a
    // wrong encoder would show up.
    for (int i = 0; i < 200; ++i) {
        auto verifier = GenerateVerifier();
        auto state = GenerateState();
        ASSERT_TRUE(verifier && state);
        // 43 characters is 32 bytes in unpadded base64url (32 × 4 / 3 = 42.7, rounded up), and the
        // 22-character state is 16 bytes.
        EXPECT_EQ(verifier->size(), 43u);
        EXPECT_EQ(state->size(), 22u);
        EXPECT_TRUE(base64url_alphabet(*verifier)) << *verifier;
        EXPECT_TRUE(base64url_alphabet(*state)) << *state;
        std::string challenge = Challenge(*verifier);
        EXPECT_EQ(challenge.size(), 43u);
        EXPECT_TRUE(base64url_alphabet(challenge)) << challenge;
        seen.insert(*verifier);
        seen.insert(*state);
    }
    // Each pass adds two values, so 400 means all 200 verifiers and 200 states were distinct.
    EXPECT_EQ(seen.size(), 400u);
}

} // namespace
} // namespace quon::pkg::oauth
