#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quon::pkg::text {

// A text file as spreadsheets save it, read as UTF-8. The first bytes
// decide: a UTF-8 byte-order mark ("CSV UTF-8") is dropped; a UTF-16 mark,
// little-endian ("Unicode text") or big-endian, makes the rest UTF-16, which
// is transcoded; anything else passes through unchanged.
class Utf8Input {
  public:
    using Emit = std::function<Status(std::string_view utf8)>;

    // Hands the UTF-8 text of `bytes` to `emit` (in pieces; a piece may be
    // held back until more bytes arrive).
    Status feed(std::string_view bytes, const Emit& emit);
    // Hands over what was held back. UTF-16 that ends inside a character,
    // or holds half of a surrogate pair, is an error.
    Status finish(const Emit& emit);

  private:
    enum class Encoding { undecided, utf8, utf16le, utf16be };

    Status decide(bool at_end, const Emit& emit);
    Status transcode(std::string_view bytes, const Emit& emit);

    Encoding encoding_ = Encoding::undecided;
    std::string held_;       // bytes not yet passed on
    char16_t high_ = 0;      // a high surrogate waiting for its low half
    std::size_t offset_ = 0; // bytes of UTF-16 read so far, for errors
};

} // namespace quon::pkg::text
