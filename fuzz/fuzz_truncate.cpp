// Feeds arbitrary text to the table cell shorteners. Nothing may crash; a
// shortened text of valid UTF-8 must stay valid UTF-8 within its budget of
// bytes or characters, and begin with the text it shortens.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/webhook/text.hpp"
#include "pkg/cmdutil/cells.hpp"
#include "pkg/text/utf8.hpp"

namespace {

using namespace quon;

// Aborting is how a failed property reaches the fuzzer, which records the input as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

bool validUTF8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto r = pkg::text::decode_rune(s, i);
        // A byte that decodes to the error rune with width 1 is malformed; a U+FFFD that is really
        // encoded decodes with width 3 and passes.
        if (r.value == pkg::text::kRuneError && r.width == 1) return false;
        i += r.width;
    }
    return true;
}

void checkShorteners(std::string_view text) {
    const bool valid = validUTF8(text);
    // The budgets include zero and one, where only the ellipsis or nothing can fit.
    for (std::size_t max : {0u, 1u, 18u, 32u, 40u}) {
        auto cut = pkg::cmdutil::TruncateBytes(text, max);
        if (text.size() <= max) {
            check(cut == text);
            continue;
        }
        check(cut.ends_with("\u2026"));
        // The ellipsis takes three bytes, so a budget of 18 allows at most 17 bytes of text plus
        // the ellipsis, 20 in all; a budget of 0 allows the ellipsis alone.
        check(cut.size() <= (max == 0 ? 0 : max - 1) + 3);
        check(std::string_view(text).starts_with(cut.substr(0, cut.size() - 3)));
        if (valid) check(validUTF8(cut));
    }
    for (std::size_t limit : {0u, 1u, 12u, 32u}) {
        auto cut = pkg::cmdutil::Truncate(text, limit);
        if (pkg::text::rune_count(text) <= limit) {
            check(cut == text);
            continue;
        }
        // Here the budget counts characters and the ellipsis counts as one, so a limit of 0 leaves
        // nothing.
        check(limit == 0 ? cut.empty() : cut.ends_with("\u2026"));
        check(pkg::text::rune_count(cut) <= limit);
        if (limit > 0) check(std::string_view(text).starts_with(cut.substr(0, cut.size() - 3)));
        if (valid) check(validUTF8(cut));
    }
    auto mid = cmd::webhook::TruncateMid(text);
    if (text.size() <= 50) {
        check(mid == text);
    } else {
        // Only size and validity are checked here; the test does not check which bytes are kept.
        check(mid.size() <= 50);
        if (valid) check(validUTF8(mid));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkShorteners(input);
    return 0;
}
