/*
 * Unit tests for the sandbox's helpers, run without a server: base64url and SHA-256, JWT signing
 * and checking, relative time parsing with RFC 3339 output, and command-line option parsing. Each
 * test calls the functions directly and checks both accepted inputs and refused ones.
 */
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "sandbox/infra/clock.hpp"
#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/jwt.hpp"
#include "sandbox/infra/options.hpp"

namespace quon::sandbox {
namespace {

TEST(SandboxCryptoTest, Base64UrlRoundTripsAndMatchesRfc7636Example) {
    // Hashing a known verifier and base64url-encoding the digest must give the matching published
    // challenge.
    EXPECT_EQ(base64url_encode(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Round trips cover every remainder of the length modulo 3, the empty string and bytes above
    // 0x7f.
    for (std::string_view raw : {"", "f", "fo", "foo", "foob", "\xff\xfe\xfd"}) {
        EXPECT_EQ(base64url_decode(base64url_encode(raw)), std::string(raw)) << raw;
    }
    // Trailing padding is accepted when decoding.
    EXPECT_EQ(base64url_decode("Zm9vYg=="), "foob");
    // A character from the standard base64 alphabet that base64url does not use makes decoding
    // fail.
    EXPECT_FALSE(base64url_decode("Zm9v+g"));
    // A single character can't hold a whole byte, so it is refused.
    EXPECT_FALSE(base64url_decode("Z"));
    // Thirty-six characters is the canonical hyphenated UUID form.
    EXPECT_EQ(random_uuid().size(), 36u);
}

TEST(SandboxJwtTest, VerifiesOwnTokensOnly) {
    // Two signers are made separately, and a token from one must not verify with the other.
    TokenSigner signer, other;
    auto token = signer.sign({{"sub", "x"}, {"jti", "abc"}});
    ASSERT_TRUE(signer.verify(token));
    EXPECT_EQ((*signer.verify(token))["sub"], "x");
    EXPECT_FALSE(other.verify(token));
    // Tokens with an extra or a missing segment are refused.
    EXPECT_FALSE(signer.verify(token + "."));
    EXPECT_FALSE(signer.verify("a.b"));
    // peek_token_id reads the jti claim without checking the signature, and gives nothing for a
    // string that is not a JWT.
    EXPECT_EQ(peek_token_id(token), "abc");
    EXPECT_FALSE(peek_token_id("not-a-jwt"));
}

TEST(SandboxClockTest, RelativeTimes) {
    auto now = Clock::now();
    using std::chrono::hours, std::chrono::minutes, std::chrono::days;
    EXPECT_EQ(resolve_relative_time("now", now), now);
    EXPECT_EQ(resolve_relative_time("now-3d", now), now - days(3));
    // Several number and unit pairs may follow one sign and are added up, here 2 hours plus 30
    // minutes.
    EXPECT_EQ(resolve_relative_time("now+2h30m", now), now + hours(2) + minutes(30));
    // Refused in turn: a missing amount, a missing sign, a missing unit, an unknown unit, plain
    // words and a doubled sign.
    for (auto bad : {"now-", "now3d", "now-3", "now-3w", "yesterday", "now--1d"}) {
        EXPECT_FALSE(resolve_relative_time(bad, now)) << bad;
    }
    // 86,461 seconds after the epoch is one day, one minute and one second, written with a Z
    // suffix and no fraction.
    EXPECT_EQ(rfc3339(TimePoint{} + std::chrono::seconds(86400 + 61)), "1970-01-02T00:01:01Z");
}

TEST(SandboxOptionsTest, ParsesFlagsAndRefusesBadOnes) {
    std::array<std::string_view, 9> args = {"--port",     "8080",           "--tls",
                                            "--cert-out", "c.pem",          "--items",
                                            "100000",     "--auto-approve", "--quiet"};
    auto o = parse_options(args);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->port, 8080);
    EXPECT_TRUE(o->tls);
    EXPECT_EQ(o->cert_out, "c.pem");
    EXPECT_EQ(o->items, 100000u);
    EXPECT_TRUE(o->auto_approve);
    // token_ttl is not among the flags given, so its default of 3600 comes out.
    EXPECT_EQ(o->token_ttl, 3600);

    // Refused: a port above 65535, a flag missing its value, a negative TTL, an unknown flag,
    // --cert-out without --tls, and a count with trailing junk.
    std::vector<std::vector<std::string_view>> bad = {{"--port", "70000"},     {"--port"},
                                                      {"--token-ttl", "-1"},   {"--bogus"},
                                                      {"--cert-out", "x.pem"}, {"--items", "12x"}};
    for (const auto& b : bad)
        EXPECT_FALSE(parse_options(b)) << b.front();
}

TEST(SandboxOptionsTest, RecordingSizeAndTranscriptPolls) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> bytes;
    };
    // Sizes take binary suffixes, so 64K is 65,536 bytes; anything below the 44-byte WAV header is
    // refused, including 0K.
    for (const auto& c : std::vector<Case>{{"44", 44},
                                           {"4096", 4096},
                                           {"64K", 64 << 10},
                                           {"200M", 200ull << 20},
                                           {"2G", 2ull << 30},
                                           {"43", std::nullopt},
                                           {"0K", std::nullopt},
                                           {"M", std::nullopt},
                                           {"12Q", std::nullopt},
                                           {"-1", std::nullopt},
                                           {"2000G", std::nullopt}}) {
        std::array<std::string_view, 2> args = {"--recording-size", c.text};
        auto o = parse_options(args);
        if (c.bytes) {
            ASSERT_TRUE(o) << c.text << ": " << o.error().message();
            EXPECT_EQ(o->recording_size, c.bytes) << c.text;
        } else {
            EXPECT_FALSE(o) << c.text;
        }
    }
    // Without the flag recording_size stays empty, so streams keep their duration-based sizes.
    EXPECT_FALSE(parse_options(std::array<std::string_view, 0>{})->recording_size);

    std::array<std::string_view, 2> polls = {"--transcript-polls", "0"};
    EXPECT_EQ(parse_options(polls)->transcript_polls, 0);
    // The default is two polls before a queued transcript re-run completes.
    EXPECT_EQ(parse_options(std::array<std::string_view, 0>{})->transcript_polls, 2);
    polls[1] = "-1";
    EXPECT_FALSE(parse_options(polls));
}

} // namespace
} // namespace quon::sandbox
