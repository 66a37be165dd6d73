/*
 * Encodes and decodes base64url text by streaming bits through a 32-bit accumulator: encoding
 * takes 8 bits per byte and emits a character per 6, decoding does the reverse. Padding is never
 * written; on decode the Padding mode decides whether trailing "=" are required, skipped or
 * refused.
 */
#include "base/base64url.hpp"

#include <cstdint>

namespace quon {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

} // namespace

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    // Four characters per three bytes, rounded up: 5 bytes reserve 7.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Older bits shift off the top of the 32-bit accumulator; only the low `bits` bits, always
        // fewer than 14 here, are still pending.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 0x3f]);
        }
    }
    // Leftover 2 or 4 bits are zero-filled into one last character: 1 byte gives 2 characters, 2
    // bytes give 3.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3f]);
    return out;
}

std::optional<std::string> base64url_decode(std::string_view in, Padding padding) {
    if (padding == Padding::required) {
        if (in.size() % 4 != 0) return std::nullopt;
        std::size_t pad = 0;
        while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=')
            ++pad;
        in.remove_suffix(pad);
        // "QQ==" keeps 2 characters and 2 % 4 + 2 == 4, accepted; "QQQ==" already fails the
        // multiple-of-four check above.
        if (pad > 0 && in.size() % 4 + pad != 4) return std::nullopt;
    } else if (padding == Padding::optional) {
        while (!in.empty() && in.back() == '=')
            in.remove_suffix(1);
    }
    // A single character in the last group holds only 6 bits, not a whole byte.
    if (in.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(in.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = value_of(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace quon
