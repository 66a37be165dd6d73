#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// The encryption of a Secret Service session of the algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7": a Diffie-Hellman exchange in the
// 1024-bit group of RFC 2409, HKDF-SHA256 (no salt, no info) of the shared
// secret to an AES-128 key, and AES-128-CBC with PKCS#7 padding for every
// secret, its IV sent beside it. Keeps secrets away from anything that can
// watch the bus.
namespace quon::pkg::tokenstore {

inline constexpr std::string_view kDhAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

using Bytes = std::vector<std::uint8_t>;

struct Sealed {
    Bytes iv;
    Bytes ciphertext;
};

class SessionCipher {
  public:
    // A fresh key pair.
    static Result<SessionCipher> generate();
    SessionCipher(SessionCipher&&) noexcept;
    SessionCipher& operator=(SessionCipher&&) noexcept;
    ~SessionCipher();

    // Our public value, big-endian, for OpenSession.
    const Bytes& publicKey() const { return public_key_; }
    // Derives the session key from the service's public value.
    Status agree(std::span<const std::uint8_t> peer_public);

    Result<Sealed> seal(std::string_view plain) const;
    Result<std::string> open(std::span<const std::uint8_t> iv,
                             std::span<const std::uint8_t> ciphertext) const;

  private:
    struct Keys;
    explicit SessionCipher(std::unique_ptr<Keys> keys, Bytes public_key);
    std::unique_ptr<Keys> keys_;
    Bytes public_key_;
};

} // namespace quon::pkg::tokenstore
