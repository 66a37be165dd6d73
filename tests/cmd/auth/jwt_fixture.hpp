/*
 * Builds test tokens: a base64url encoder with optional padding, and an unsigned JWT maker that
 * puts the encoded payload between a fixed header and a fixed third piece.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quon::cmd::auth::testing {

enum class Pad { none, with };

inline std::string base64url(std::string_view in, Pad pad = Pad::none) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Each full group of three bytes becomes four characters, taking 6 bits at a time from the top
    // of the 24-bit value.
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t v =
            (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(kAlphabet[(v >> s) & 63]);
    }
    std::size_t rest = in.size() - i;
    // One leftover byte yields two characters and two yield three. With Pad::with the last group
    // is filled to four, e.g. a 13-byte input gives 18 characters and then two '='.
    if (rest > 0) {
        std::uint32_t v = std::uint8_t(in[i]) << 16;
        if (rest == 2) v |= std::uint8_t(in[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63]);
        if (pad == Pad::with) out.append(3 - rest, '=');
    }
    return out;
}

// An unsigned token of the usual three pieces around the given payload.
inline std::string make_jwt(std::string_view payload_json, Pad pad = Pad::none) {
    // Padding applies only to the payload piece; the header is always unpadded.
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payload_json, pad) +
           ".c2lnbmF0dXJl";
}

} // namespace quon::cmd::auth::testing
