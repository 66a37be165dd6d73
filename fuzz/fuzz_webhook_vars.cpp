// Feeds arbitrary --vars items to the webhook trigger's parser and arbitrary
// text to the table shorteners. Nothing may crash; every parsed pair must
// come from an item of the input, and a shortened text of valid UTF-8 must
// stay valid UTF-8 within its byte budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/webhook/text.hpp"
#include "pkg/text/utf8.hpp"

namespace {

using namespace quon;

void check(bool ok) {
    if (!ok) std::abort();
}

bool validUTF8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto r = pkg::text::decode_rune(s, i);
        if (r.value == pkg::text::kRuneError && r.width == 1) return false;
        i += r.width;
    }
    return true;
}

// Input lines are the --vars items.
std::vector<std::string> lines(std::string_view input) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\n') {
            out.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

void checkShorteners(std::string_view text) {
    const bool valid = validUTF8(text);
    for (std::size_t max : {0u, 1u, 18u, 32u, 40u}) {
        auto cut = cmd::webhook::Truncate(text, max);
        if (text.size() <= max) {
            check(cut == text);
            continue;
        }
        check(cut.ends_with("\u2026"));
        check(cut.size() <= (max == 0 ? 0 : max - 1) + 3);
        check(std::string_view(text).starts_with(cut.substr(0, cut.size() - 3)));
        if (valid) check(validUTF8(cut));
    }
    auto mid = cmd::webhook::TruncateMid(text);
    if (text.size() <= 50) {
        check(mid == text);
    } else {
        check(mid.size() <= 50);
        if (valid) check(validUTF8(mid));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto items = lines(input);
    if (auto vars = cmd::webhook::ParseVars(items)) {
        for (const auto& [key, value] : *vars) {
            check(!key.empty());
            check(input.find(key + "=" + value) != std::string_view::npos);
        }
    } else {
        check(vars.error().message().starts_with("--vars "));
    }
    checkShorteners(input);
    return 0;
}
