#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

// The D-Bus wire format, as much of it as the Secret Service conversation
// needs: method calls written in little-endian order, and any message read
// back in either order, with every length and offset checked.
namespace quon::pkg::tokenstore::dbus {

enum class MessageType : std::uint8_t { method_call = 1, method_return = 2, error = 3, signal = 4 };

// Marshals values one after another, each at its own alignment.
class Writer {
  public:
    // Where an array's length goes and where its elements begin.
    struct ArrayMark {
        std::size_t length_at;
        std::size_t start;
    };

    void byte(std::uint8_t v);
    void boolean(bool v) { uint32(v ? 1 : 0); }
    void uint32(std::uint32_t v);
    void string(std::string_view s); // also an object path
    void signature(std::string_view s);
    void bytes(std::span<const std::uint8_t> b); // ay
    // Elements go between these two; `alignment` is the elements' own.
    ArrayMark openArray(std::size_t alignment);
    void closeArray(ArrayMark mark);
    void openStruct() { align(8); } // structs and dict entries
    // The value of the variant is written next, as of `signature`.
    void variant(std::string_view signature) { this->signature(signature); }

    const std::string& data() const { return out_; }

  private:
    void align(std::size_t n);
    std::string out_;
};

// A method call with its body, ready to be given a serial and sent.
struct MethodCall {
    std::string destination;
    std::string path;
    std::string interface;
    std::string member;
    std::string signature; // of the body
    Writer body;
};

// The bytes of `call` as message `serial`.
std::string Encode(const MethodCall& call, std::uint32_t serial);

// Unmarshals values of one message, in the byte order it was written in.
// Offsets are the message's own, so alignment works out as written.
class Reader {
  public:
    Reader(std::string_view data, bool big_endian, std::size_t start = 0)
        : data_(data), big_endian_(big_endian), pos_(start) {}

    Result<std::uint8_t> byte();
    Result<bool> boolean();
    Result<std::uint32_t> uint32();
    Result<std::string_view> string(); // also an object path
    Result<std::string_view> signature();
    Result<std::span<const std::uint8_t>> bytes(); // ay
    // Opens an array of elements aligned to `alignment`; returns where it
    // ends, for more().
    Result<std::size_t> openArray(std::size_t alignment);
    bool more(std::size_t array_end) const { return pos_ < array_end; }
    Status openStruct() { return align(8); }
    // Opens a variant: the signature of the value that follows.
    Result<std::string_view> variant() { return signature(); }
    // Passes over one value of the single complete type `type`.
    Status skip(std::string_view type);

    std::size_t position() const { return pos_; }

  private:
    Status align(std::size_t n);
    Result<std::string_view> take(std::size_t n);
    Status skipOne(std::string_view& types, int depth);

    std::string_view data_;
    bool big_endian_;
    std::size_t pos_;
};

// A message as received: the header fields that matter here and its body.
struct Message {
    MessageType type = MessageType::method_call;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> reply_serial;
    std::string error_name;
    std::string signature;
    bool big_endian = false;
    std::string body;

    Reader bodyReader() const { return Reader(body, big_endian); }
};

// The whole length of the message at the start of `bytes`, which must hold
// at least kFixedHeader bytes; fails on a header no peer may send.
inline constexpr std::size_t kFixedHeader = 16;
Result<std::size_t> MessageLength(std::string_view bytes);

// Parses the one message that `bytes` holds whole.
Result<Message> ParseMessage(std::string_view bytes);

} // namespace quon::pkg::tokenstore::dbus
