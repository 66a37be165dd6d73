/*
 * Encodes method calls and decodes incoming messages in the D-Bus wire format. Writer appends
 * values with the padding each type needs, always little-endian. Encode uses Writer to build the
 * header and then appends the body written beforehand. Reader walks a received message with bounds
 * checks at every step, in either byte order, and can skip values of any type by their signature.
 * MessageLength frames a message from its fixed header so bytes can be gathered until it is whole;
 * ParseMessage then takes the error name, reply serial and body signature from the header fields.
 */
#include "pkg/tokenstore/dbus_wire.hpp"

namespace quon::pkg::tokenstore::dbus {

namespace {

// The protocol's own limits.
constexpr std::size_t kMaxArray = std::size_t{1} << 26;
// Bounds every whole message and every string length. This keeps length + 1 and the header sums
// far from overflowing.
constexpr std::size_t kMaxMessage = std::size_t{1} << 27;
constexpr int kMaxDepth = 64; // 32 arrays and 32 structs deep

// Codes of the header fields this file writes or reads; a field with any other code is skipped by
// its variant's signature.
enum HeaderField : std::uint8_t {
    path = 1,
    interface = 2,
    member = 3,
    error_name = 4,
    reply_serial = 5,
    destination = 6,
    signature = 8,
};

// Gives the next multiple of alignment at or above n: roundUp(13, 8) is 16, and roundUp(16, 8)
// stays 16.
std::size_t roundUp(std::size_t n, std::size_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// Writes the least significant byte first, matching the 'l' byte-order mark Encode writes:
// 0x01020304 becomes 04 03 02 01.
void putUint32(char* four, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        four[i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// Shifts in the most significant byte first. It reads from the front for big-endian data and from
// the back for little-endian, so 04 03 02 01 read little-endian gives 0x01020304.
std::uint32_t readUint32(std::string_view four, bool big_endian) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(four[big_endian ? i : 3 - i]);
        v = v << 8 | byte;
    }
    return v;
}

// The alignment of values of the type that starts with `code`, 0 if none.
std::size_t alignmentOf(char code) {
    // A result of 0 is how skipType rejects an unknown code. Arrays align to 4 for their length;
    // structs and dict entries align to 8.
    switch (code) {
    case 'y':
    case 'g':
    case 'v':
        return 1;
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default:
        return 0;
    }
}

// The failure of `r`, if it failed; its value is not needed.
template <class T> Status discard(Result<T> r) {
    if (!r) return fail(std::move(r).error());
    return {};
}

Error malformed(std::string_view what) {
    return Error(fmt::format("malformed D-Bus message: {}", what));
}

} // namespace

void Writer::align(std::size_t n) {
    // Pads with NULs. Offsets count from the start of out_, so alignment is correct only when this
    // buffer begins at an 8-aligned place in the message.
    out_.resize(roundUp(out_.size(), n), '\0');
}

void Writer::byte(std::uint8_t v) {
    out_.push_back(static_cast<char>(v));
}

void Writer::uint32(std::uint32_t v) {
    align(4);
    out_.resize(out_.size() + 4);
    putUint32(out_.data() + out_.size() - 4, v);
}

void Writer::string(std::string_view s) {
    // The length does not count the NUL appended after the text.
    uint32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
    out_.push_back('\0');
}

void Writer::signature(std::string_view s) {
    // The length is a single byte, so a signature has no alignment and at most 255 characters.
    byte(static_cast<std::uint8_t>(s.size()));
    out_ += s;
    out_.push_back('\0');
}

void Writer::bytes(std::span<const std::uint8_t> b) {
    // Writes a byte array: its 4-byte length, then the raw bytes, with no NUL and no padding after
    // the length.
    uint32(static_cast<std::uint32_t>(b.size()));
    out_.append(reinterpret_cast<const char*>(b.data()), b.size());
}

Writer::ArrayMark Writer::openArray(std::size_t alignment) {
    // Writes a zero length for closeArray to patch, then pads to the element alignment. start is
    // taken after that padding because the array length does not count it.
    uint32(0);
    const std::size_t length_at = out_.size() - 4;
    align(alignment);
    return {length_at, out_.size()};
}

void Writer::closeArray(ArrayMark mark) {
    putUint32(out_.data() + mark.length_at, static_cast<std::uint32_t>(out_.size() - mark.start));
}

std::string Encode(const MethodCall& call, std::uint32_t serial) {
    Writer header;
    // 'l' declares little-endian data, which is what every Writer call produces.
    header.byte('l');
    header.byte(static_cast<std::uint8_t>(MessageType::method_call));
    header.byte(0); // flags: a reply is wanted, and the service may be started
    header.byte(1); // protocol version
    header.uint32(static_cast<std::uint32_t>(call.body.data().size()));
    header.uint32(serial);
    const auto fields = header.openArray(8);
    // Each field is a struct of its code byte and a variant holding a one-character type and then
    // the value. Only the signature field ('g') uses the one-byte-length form.
    auto field = [&](HeaderField code, char type, std::string_view value) {
        header.openStruct();
        header.byte(code);
        header.variant(std::string_view(&type, 1));
        if (type == 'g')
            header.signature(value);
        else
            header.string(value);
    };
    field(HeaderField::path, 'o', call.path);
    field(HeaderField::destination, 's', call.destination);
    field(HeaderField::interface, 's', call.interface);
    field(HeaderField::member, 's', call.member);
    if (!call.signature.empty()) field(HeaderField::signature, 'g', call.signature);
    header.closeArray(fields);
    header.openStruct(); // the body starts 8-aligned
    // The body was written in its own Writer. The header ends padded to 8 and no type aligns
    // beyond 8, so the padding the body computed from its own start stays correct after appending.
    return header.data() + call.body.data();
}

Status Reader::align(std::size_t n) {
    const std::size_t to = roundUp(pos_, n);
    if (to > data_.size()) return fail(malformed("truncated"));
    pos_ = to;
    return {};
}

Result<std::string_view> Reader::take(std::size_t n) {
    // Compares n with the remaining size rather than computing pos_ + n, so a huge n cannot wrap
    // around; pos_ never passes data_.size().
    if (n > data_.size() - pos_) return fail(malformed("truncated"));
    const auto out = data_.substr(pos_, n);
    pos_ += n;
    return out;
}

Result<std::uint8_t> Reader::byte() {
    const auto one = QUON_TRY(take(1));
    return static_cast<std::uint8_t>(one[0]);
}

Result<std::uint32_t> Reader::uint32() {
    QUON_TRY(align(4));
    return readUint32(QUON_TRY(take(4)), big_endian_);
}

Result<bool> Reader::boolean() {
    const auto v = QUON_TRY(uint32());
    // A boolean takes 32 bits on the wire, and only 0 and 1 are accepted.
    if (v > 1) return fail(malformed("a boolean other than 0 or 1"));
    return v == 1;
}

Result<std::string_view> Reader::string() {
    const auto length = QUON_TRY(uint32());
    // Rejecting lengths of kMaxMessage or more keeps length + 1 from wrapping before take checks
    // it.
    if (length >= kMaxMessage) return fail(malformed("a string longer than a message"));
    const auto text = QUON_TRY(take(std::size_t{length} + 1));
    if (text.back() != '\0') return fail(malformed("a string without its terminating NUL"));
    return text.substr(0, length);
}

Result<std::string_view> Reader::signature() {
    const auto length = QUON_TRY(byte());
    const auto text = QUON_TRY(take(std::size_t{length} + 1));
    if (text.back() != '\0') return fail(malformed("a signature without its terminating NUL"));
    return text.substr(0, length);
}

Result<std::span<const std::uint8_t>> Reader::bytes() {
    const auto end = QUON_TRY(openArray(1));
    const auto raw = QUON_TRY(take(end - pos_));
    return std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
}

Result<std::size_t> Reader::openArray(std::size_t alignment) {
    const auto length = QUON_TRY(uint32());
    // Rejects arrays over 64 MiB before skipping the padding; the check after the padding ensures
    // the whole array is present. Returns the absolute end offset: pos_ 20 and length 12 give 32.
    if (length > kMaxArray) return fail(malformed("an array longer than 64 MiB"));
    QUON_TRY(align(alignment));
    if (length > data_.size() - pos_) return fail(malformed("truncated"));
    return pos_ + length;
}

Status Reader::skip(std::string_view type) {
    QUON_TRY(skipOne(type, 0));
    // skipOne consumed one complete type, so anything left means the variant's signature held
    // several types, as "us" would.
    if (!type.empty()) return fail(malformed("a variant of more than one type"));
    return {};
}

namespace {

// Drops the first complete type from the front of `types`.
Status skipType(std::string_view& types, int depth) {
    // Reads only the signature, not the data. It is needed for an array's element type, which must
    // be dropped from the signature even when the array is empty: "a(us)i" leaves "i".
    if (types.empty()) return fail(malformed("a missing type"));
    if (depth > kMaxDepth) return fail(malformed("types nested too deep"));
    const char code = types.front();
    types.remove_prefix(1);
    if (code == 'a') return skipType(types, depth + 1);
    if (code == '(' || code == '{') {
        const char close = code == '(' ? ')' : '}';
        bool any = false;
        while (!types.empty() && types.front() != close) {
            QUON_TRY(skipType(types, depth + 1));
            any = true;
        }
        // A struct or dict entry needs at least one member and its closing bracket.
        if (types.empty() || !any) return fail(malformed("a struct without members or its end"));
        types.remove_prefix(1);
        return {};
    }
    if (alignmentOf(code) == 0) return fail(malformed("an unknown type"));
    return {};
}

} // namespace

// Passes over one value of the first complete type in `types` and drops
// that type from its front.
Status Reader::skipOne(std::string_view& types, int depth) {
    if (types.empty()) return fail(malformed("a missing type"));
    if (depth > kMaxDepth) return fail(malformed("values nested too deep"));
    const char code = types.front();
    types.remove_prefix(1);
    switch (code) {
    case 'a': {
        // skipType runs on a copy to find the element type: for "a{sv}u", rest is "u" and element
        // is "{sv}". The array is then aligned to that element's alignment.
        std::string_view rest = types;
        QUON_TRY(skipType(rest, depth + 1));
        const auto element = types.substr(0, types.size() - rest.size());
        types = rest;
        const auto end = QUON_TRY(openArray(alignmentOf(element.front())));
        // A byte array is passed over in one step.
        if (element == "y") return discard(take(end - pos_));
        while (pos_ < end) {
            // Each element starts from a fresh copy of the element signature, because skipOne
            // consumes the signature it reads.
            std::string_view one = element;
            QUON_TRY(skipOne(one, depth + 1));
        }
        // The loop stops only at or past end, so a mismatch means the last element ran past the
        // array.
        if (pos_ != end) return fail(malformed("an array whose elements overrun its length"));
        return {};
    }
    case '(':
    case '{': {
        const char close = code == '(' ? ')' : '}';
        // Members are skipped from types itself, which consumes them up to the closing bracket.
        QUON_TRY(align(8));
        while (!types.empty() && types.front() != close)
            QUON_TRY(skipOne(types, depth + 1));
        if (types.empty()) return fail(malformed("a struct without its end"));
        types.remove_prefix(1);
        return {};
    }
    case 'v': {
        // A variant carries its own signature in the data, and that signature must hold exactly
        // one complete type.
        std::string_view inner = QUON_TRY(signature());
        QUON_TRY(skipOne(inner, depth + 1));
        if (!inner.empty()) return fail(malformed("a variant of more than one type"));
        return {};
    }
    case 'y':
        return discard(take(1));
    case 'n':
    case 'q':
        QUON_TRY(align(2));
        return discard(take(2));
    case 'b':
        return discard(boolean());
    case 'i':
    case 'u':
    case 'h':
        return discard(uint32());
    case 'x':
    case 't':
    case 'd':
        QUON_TRY(align(8));
        return discard(take(8));
    case 's':
    case 'o':
        return discard(string());
    case 'g':
        return discard(signature());
    default:
        return fail(malformed("an unknown type"));
    }
}

Result<std::size_t> MessageLength(std::string_view bytes) {
    // Reads only the fixed header: byte order at 0, protocol version at 3, body length at 4, and
    // the header field array's length at 12.
    if (bytes.size() < kFixedHeader) return fail(malformed("truncated"));
    if (bytes[0] != 'l' && bytes[0] != 'B') return fail(malformed("an unknown byte order"));
    if (bytes[3] != 1) return fail(malformed("an unknown protocol version"));
    const bool big = bytes[0] == 'B';
    const std::size_t body = readUint32(bytes.substr(4, 4), big);
    const std::size_t fields = readUint32(bytes.substr(12, 4), big);
    if (fields > kMaxArray) return fail(malformed("header fields longer than 64 MiB"));
    // The field array's contents follow the fixed header, and the body starts at the next multiple
    // of 8. With kFixedHeader + fields at 77 and a 20-byte body, the total is 80 + 20 = 100.
    const std::size_t total = roundUp(kFixedHeader + fields, 8) + body;
    if (total > kMaxMessage) return fail(malformed("longer than 128 MiB"));
    return total;
}

Result<Message> ParseMessage(std::string_view bytes) {
    const auto length = QUON_TRY(MessageLength(bytes));
    // The caller must pass exactly one whole message, no more and no less.
    if (length != bytes.size()) return fail(malformed("truncated"));
    Message m;
    m.big_endian = bytes[0] == 'B';
    m.type = static_cast<MessageType>(bytes[1]);
    m.serial = readUint32(bytes.substr(8, 4), m.big_endian);
    if (m.serial == 0) return fail(malformed("serial 0"));

    // Starting the Reader at offset 12 within the whole message keeps alignment counted from the
    // message start.
    Reader r(bytes, m.big_endian, 12);
    const auto fields_end = QUON_TRY(r.openArray(8));
    while (r.more(fields_end)) {
        QUON_TRY(r.openStruct());
        const auto code = QUON_TRY(r.byte());
        const auto type = QUON_TRY(r.variant());
        auto expect = [&](std::string_view want) -> Status {
            if (type != want) return fail(malformed("a header field of the wrong type"));
            return {};
        };
        switch (code) {
        case HeaderField::error_name:
            QUON_TRY(expect("s"));
            m.error_name = QUON_TRY(r.string());
            break;
        case HeaderField::reply_serial:
            QUON_TRY(expect("u"));
            m.reply_serial = QUON_TRY(r.uint32());
            break;
        case HeaderField::signature:
            QUON_TRY(expect("g"));
            m.signature = QUON_TRY(r.signature());
            break;
        default:
            // Any other field, including path, member and destination, is passed over by its
            // variant's signature.
            QUON_TRY(r.skip(type));
        }
    }
    if (r.position() != fields_end) return fail(malformed("header fields overrun their length"));
    // The body starts where the field array ends, padded to 8, which is the same place
    // MessageLength counted from.
    m.body.assign(bytes.substr(roundUp(fields_end, 8)));
    return m;
}

} // namespace quon::pkg::tokenstore::dbus
