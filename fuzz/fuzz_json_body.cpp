// Feeds arbitrary file contents to the reader of AI-webhook request bodies.
// Nothing may crash; a body that parses must encode again, and read back to
// the same value (integers exact).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/aiwebhook/aiwebhook.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quon;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto body = cmd::aiwebhook::ParseJSONBody(input, "body.json");
    if (!body) {
        check(body.error().message().starts_with("parse body.json: "));
        return 0;
    }
    auto sent = pkg::jsonio::encode(*body, pkg::jsonio::Layout::compact);
    check(sent.has_value());
    auto again = pkg::jsonio::parse_json(*sent);
    check(again.has_value());
    // Strings that were not UTF-8 are replaced when written, so only the
    // text's own value can be compared exactly.
    if (*again != *body) check(sent->find("\\ufffd") != std::string::npos);
    return 0;
}
