#pragma once

#include <cstdint>
#include <string>

// Fixed-width integers appended to binary file contents (WAV, pcap).
namespace quon::sandbox {

// The low `bytes` bytes of value, least significant first.
inline void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The low `bytes` bytes of value, most significant first (network order).
inline void put_be(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace quon::sandbox
