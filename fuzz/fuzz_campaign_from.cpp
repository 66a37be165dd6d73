// Feeds arbitrary bytes to the reader of `campaigns create/update --from`.
// Whatever it accepts must be sent as JSON holding the same value, in the
// compact and the indented layout, and a paused copy must parse to the
// value with "status": "paused".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/campaigns/body.hpp"
#include "pkg/jsonio/parse.hpp"

namespace {

using namespace quon;
using pkg::jsonio::Layout;

void check(bool ok) {
    if (!ok) std::abort();
}

bool holds(std::string_view text, const nlohmann::json& value) {
    auto parsed = pkg::jsonio::parse_json(text);
    return parsed && *parsed == value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto body = cmd::campaigns::BodyFromText(input);
    if (!body) return 0;
    check(body->value.is_object() || body->value.is_null());
    check(holds(body->text, body->value));
    check(holds(cmd::campaigns::Relayout(body->text, Layout::indented), body->value));
    if (body->value.is_object()) {
        auto paused = cmd::campaigns::WithPausedStatus(*body);
        check(paused.value.at("status") == "paused");
        check(holds(paused.text, paused.value));
    }
    return 0;
}
