// Messages from the session bus on arbitrary bytes: framing must agree with
// parsing, and a parsed body must read through its own signature, value by
// value, without running past its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/tokenstore/dbus_wire.hpp"

namespace {

// The length of the complete type at the front of `types`, 0 if there is none.
std::size_t completeType(std::string_view types) {
    std::size_t i = 0;
    while (i < types.size() && types[i] == 'a')
        ++i;
    if (i == types.size()) return 0;
    if (types[i] != '(' && types[i] != '{') return i + 1;
    int depth = 0;
    for (; i < types.size(); ++i) {
        if (types[i] == '(' || types[i] == '{') ++depth;
        if ((types[i] == ')' || types[i] == '}') && --depth == 0) return i + 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quon::pkg::tokenstore::dbus;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() < kFixedHeader) return 0;
    auto length = MessageLength(bytes);
    if (!length) return 0;
    auto message = ParseMessage(bytes.substr(0, std::min(*length, bytes.size())));
    if (message && *length > bytes.size()) std::abort(); // parsed a message not all there
    if (!message) return 0;

    // The body through its signature, one complete type at a time.
    auto body = message->bodyReader();
    std::string_view types = message->signature;
    while (const std::size_t n = completeType(types)) {
        if (!body.skip(types.substr(0, n))) break;
        if (body.position() > message->body.size()) std::abort();
        types.remove_prefix(n);
    }
    return 0;
}
