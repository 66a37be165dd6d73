// Feeds arbitrary KEY=VAL items (one per line) to the parser of the trigger
// commands' --vars. Nothing may crash; it succeeds exactly when every item
// has a "=" after at least one character, and then each key holds the value
// of its last item.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/cmdutil/vars.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= input.size();) {
        auto end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        items.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    bool valid = true;
    std::map<std::string, std::string> want;
    for (const auto& item : items) {
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            valid = false;
            break;
        }
        want[item.substr(0, eq)] = item.substr(eq + 1);
    }

    auto got = quon::pkg::cmdutil::ParseVars(items, "--vars");
    check(got.has_value() == valid);
    if (got)
        check(*got == want);
    else
        check(got.error().message().starts_with("--vars \"") &&
              got.error().message().ends_with("\": expected KEY=VAL"));
    return 0;
}
